// OutputFile on Windows: CreateFileW(CREATE_NEW) beside the final name, then
// MoveFileExW, which replaces the name (a symbolic link itself, never its
// target) in one step on the same volume.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "app/file_platform.h"
#include "app/output_file.h"
#include "app/path_rules.h"
#include "app/path_text.h"
#include "app/system_calls.h"

namespace coupilo::app {

namespace {

using detail::Calls;

// Only a name clash uses up one of these attempts; every other failure ends the creation at once.
constexpr int kStagingAttempts = 64;

// A rename onto a name that another rename (another run's output of the same
// name) holds for the moment of its own is refused with ERROR_ACCESS_DENIED or
// ERROR_SHARING_VIOLATION, and succeeds once that one is done. The commit tries
// again after a short wait, growing from 1 ms to 64 ms, kRenameTries times in
// all (about a second), and then fails with the last refusal; a name that stays
// refused (a read-only file, a folder one may not write) fails after as long.
constexpr int kRenameTries = 20;
constexpr DWORD kLongestRenameWaitMs = 64;

bool HeldForAMoment(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

std::error_code SystemError(DWORD error) { return {static_cast<int>(error), SystemCategory()}; }

// True when Win32 would write somewhere else than `path` says: a component that
// ends in a dot or a blank loses them ("fin." is written as "fin"), and a device
// name, with any extension, opens the device ("aux.mp3" is AUX). NUL alone, as
// the last component, is the discard device, asked for by that name.
bool WindowsChangesPath(const std::filesystem::path& path) {
    const std::filesystem::path components = path.relative_path();
    for (auto at = components.begin(); at != components.end(); ++at) {
        const std::string name = PathText(*at);
        if (!WindowsKeepsName(name)) {
            return true;
        }
        const bool last = std::next(at) == components.end();
        const bool discard = name.size() == 3 && (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' &&
                             (name[2] | 0x20) == 'l';
        if (NamesWindowsDevice(name) && !(last && discard)) {
            return true;
        }
    }
    return false;
}

// Leaves `file` empty, so callers must look at `status` before they use it.
OutputCreation Failure(OutputStatus status, DWORD error) {
    OutputCreation creation;
    creation.status = status;
    creation.error = SystemError(error);
    return creation;
}

// What a given name stands for: the name the output lands on (the final target
// of its links), or that it is a device or pipe to write directly.
struct GivenTarget {
    OutputStatus status = OutputStatus::Ready;
    bool direct = false;
    std::filesystem::path path;
    // Means something only when `status` is not Ready; `path` is empty in those cases.
    DWORD error = ERROR_SUCCESS;
};

// Lets Windows follow the links by opening the name, then asks the handle what it reached. A name
// that leads to a disk file comes back as that file's full path, so staging and renaming happen
// beside the real file and the link survives.
GivenTarget ResolveGivenName(const std::filesystem::path& finalPath) {
    // Opened without access and with every sharing, only to ask what it is;
    // the open follows links, as a write through the name would.
    const HANDLE h = ::CreateFileW(finalPath.c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A free name is its own target. A missing folder gives a different code
        // (ERROR_PATH_NOT_FOUND) and ends as CannotCreate below.
        if (error == ERROR_FILE_NOT_FOUND) {
            return {OutputStatus::Ready, false, finalPath, ERROR_SUCCESS};
        }
        return {OutputStatus::CannotCreate, false, {}, error};
    }
    GivenTarget target;
    // Consoles, pipes and NUL are not disk files and cannot be renamed over, so they are marked
    // for direct writing.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        target = {OutputStatus::Ready, true, finalPath, ERROR_SUCCESS};
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        std::wstring real(MAX_PATH, L'\0');
        if (!::GetFileInformationByHandle(h, &info)) {
            target = {OutputStatus::CannotCreate, false, {}, ::GetLastError()};
        } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            target = {OutputStatus::IsFolder, false, {}, ERROR_DIRECTORY};
        } else {
            DWORD length = ::GetFinalPathNameByHandleW(h, real.data(),
                                                       static_cast<DWORD>(real.size()),
                                                       FILE_NAME_NORMALIZED);
            // On success the call returns the length without the closing null; when the buffer is
            // too small it returns the size needed, null included. A 300-character path first
            // gives 301 against a buffer of 260, the buffer grows to 302, and the second call
            // returns 300.
            if (length >= real.size()) {
                real.resize(length + 1);
                length = ::GetFinalPathNameByHandleW(h, real.data(),
                                                     static_cast<DWORD>(real.size()),
                                                     FILE_NAME_NORMALIZED);
            }
            // Zero means failure of whichever call ran last. The code is read here, before
            // CloseHandle can overwrite it.
            if (length == 0) {
                target = {OutputStatus::CannotCreate, false, {}, ::GetLastError()};
            } else {
                // Cuts the unused nulls off the buffer, which would otherwise become part of the
                // path.
                real.resize(length);
                target = {OutputStatus::Ready, false, std::filesystem::path(real), ERROR_SUCCESS};
            }
        }
    }
    ::CloseHandle(h);
    return target;
}

}  // namespace

// Must be called straight after the failed call, since later system calls may overwrite the
// thread's code.
std::error_code LastSystemError() { return SystemError(::GetLastError()); }

namespace {

// The C++ runtime words a Windows error with FormatMessageA, in the ANSI code
// page ("Acc\xE8s refus\xE9" on a French system): invalid inside the UTF-8 texts.
class Utf8SystemCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "system"; }

    // Compared with std::errc as the runtime's own category is.
    std::error_condition default_error_condition(int code) const noexcept override {
        return std::system_category().default_error_condition(code);
    }

    std::string message(int code) const override {
        wchar_t* wide = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
        std::string text;
        if (length > 0 && wide != nullptr) {
            const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr,
                                                    0, nullptr, nullptr);
            if (bytes > 0) {
                text.resize(static_cast<std::size_t>(bytes));
                ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes,
                                      nullptr, nullptr);
            }
        }
        if (wide != nullptr) {
            ::LocalFree(wide);
        }
        // Without the ".\r\n" that ends the system's sentence, as the runtime's
        // own category words it: the messages put it in brackets.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
        return text.empty() ? "Erreur " + std::to_string(code) : text;
    }
};

}  // namespace

const std::error_category& SystemCategory() {
    static const Utf8SystemCategory category;
    return category;
}

OutputStatus CheckOutputName(const std::filesystem::path& finalPath, OutputName name) {
    std::filesystem::path target = finalPath;
    if (name == OutputName::Given) {
        const GivenTarget given = ResolveGivenName(finalPath);
        if (given.status == OutputStatus::IsFolder) {
            return OutputStatus::IsFolder;
        }
        // An unresolvable name counts as Ready because no existing file would be replaced; Create
        // resolves the name again and reports the error.
        if (given.status != OutputStatus::Ready || given.direct) {
            return OutputStatus::Ready;
        }
        target = given.path;
    }
    // Reads the attributes of a link itself, not of its target. Any failure to read them, not just
    // a missing file, counts as a free name.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return OutputStatus::Ready;
    }
    // A link to a folder carries both the directory and the reparse-point flags, so it counts as
    // Exists; only a real folder gives IsFolder.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                   (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0
               ? OutputStatus::IsFolder
               : OutputStatus::Exists;
}

OutputCreation OutputFile::Create(const std::filesystem::path& finalPath, OutputName name,
                                  OutputReplace replace) {
    // Refused before anything is written, so that no report names a file that
    // is not there.
    if (WindowsChangesPath(finalPath)) {
        return Failure(OutputStatus::CannotCreate, ERROR_INVALID_NAME);
    }
    std::filesystem::path target = finalPath;
    if (name == OutputName::Given) {
        GivenTarget given = ResolveGivenName(finalPath);
        if (given.status != OutputStatus::Ready) {
            return Failure(given.status, given.error);
        }
        if (given.direct) {
            const HANDLE h = Calls().CreateFileW(finalPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                 nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                return Failure(OutputStatus::CannotCreate, ::GetLastError());
            }
            return Opened(reinterpret_cast<std::intptr_t>(h), finalPath, {}, replace);
        }
        target = std::move(given.path);
    }
    switch (CheckOutputName(target, OutputName::Made)) {
    case OutputStatus::IsFolder:
        return Failure(OutputStatus::IsFolder, ERROR_DIRECTORY);
    case OutputStatus::Exists:
        if (replace == OutputReplace::KeepExisting) {
            return Failure(OutputStatus::Exists, ERROR_FILE_EXISTS);
        }
        break;
    default:
        break;
    }
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        std::filesystem::path staged = StagedNameFor(target, RandomStagingSuffix());
        const HANDLE h = Calls().CreateFileW(staged.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return Failure(OutputStatus::CannotCreate, error);
        }
        return Opened(reinterpret_cast<std::intptr_t>(h), std::move(target), std::move(staged),
                      replace);
    }
    return Failure(OutputStatus::CannotCreate, ERROR_FILE_EXISTS);
}

// Works on a duplicate handle, so closing the output leaves the process's own standard output
// open. The "-" only fills the final path; with no staged path it is never used for a rename.
OutputCreation OutputFile::StandardOutput() {
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, ::GetStdHandle(STD_OUTPUT_HANDLE), process, &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return Failure(OutputStatus::CannotCreate, ::GetLastError());
    }
    return Opened(reinterpret_cast<std::intptr_t>(copy), "-", {}, OutputReplace::Replace);
}

bool OutputFile::Publish() {
    const DWORD flags = m_replace == OutputReplace::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
    DWORD waitMs = 1;
    for (int attempt = 1;; ++attempt) {
        // The hidden file is whole and closed: a refused rename leaves it, and
        // the final name, as they were.
        if (Calls().MoveFileExW(m_stagedPath.c_str(), m_finalPath.c_str(), flags)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (!HeldForAMoment(error) || attempt == kRenameTries) {
            m_error = SystemError(error);
            return false;
        }
        Calls().Sleep(waitMs);
        waitMs = std::min(waitMs * 2, kLongestRenameWaitMs);
    }
}

void OutputFile::RemoveStaged() {
    // Direct outputs have no hidden file to delete. The result is ignored, as the file may already
    // be gone.
    if (!m_stagedPath.empty()) {
        Calls().DeleteFileW(m_stagedPath.c_str());
    }
}

void OutputFile::ForgetStaged() {}

void RemoveStagedOutputsNow() {}

}  // namespace coupilo::app
