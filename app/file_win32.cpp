#include "app/system_calls.h"  // windows.h, lean and without min and max

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/file.h"
#include "app/file_platform.h"

namespace coupilo::app {
namespace {

using detail::Calls;
using detail::KernelCopy;
using detail::kMaxOffsetBytes;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMaxCallBytes = std::size_t{1} << 30;

// Shared reading lets a player keep the file open while it is split; a created
// file is shared for reading only.
HANDLE OpenHandle(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition) {
    return Calls().CreateFileW(path.c_str(), access, share, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file's identity (volume and file index) through a handle opened with no
// access right, which FILE_FLAG_BACKUP_SEMANTICS lets name a folder too.
bool IdentityOf(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE h = Calls().CreateFileW(path.c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The answer is kept first, so the handle is closed whether or not the query worked.
    const bool known = Calls().GetFileInformationByHandle(h, &info) != 0;
    Calls().CloseHandle(h);
    return known;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    // A file index is unique only within its volume, so the serial number has to match too; the
    // index is 64 bits, delivered in two halves.
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

SystemCalls RealSystemCalls() {
    SystemCalls calls{};
    calls.CreateFileW = ::CreateFileW;
    calls.ReadFile = ::ReadFile;
    calls.WriteFile = ::WriteFile;
    calls.SetFilePointerEx = ::SetFilePointerEx;
    calls.SetFileInformationByHandle = ::SetFileInformationByHandle;
    calls.GetFileSizeEx = ::GetFileSizeEx;
    calls.GetFileInformationByHandle = ::GetFileInformationByHandle;
    calls.CloseHandle = ::CloseHandle;
    calls.MoveFileExW = ::MoveFileExW;
    calls.DeleteFileW = ::DeleteFileW;
    calls.Sleep = ::Sleep;
    return calls;
}

// kClosed is -1, which is also INVALID_HANDLE_VALUE.
File::File(File&& other) noexcept : m_handle(std::exchange(other.m_handle, kClosed)) {}

// The handle held so far is closed before the new one is taken, or it would leak. Without the self
// check, a self-move would close the handle and then store its dead value again.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle != kClosed) {
            Calls().CloseHandle(Handle(m_handle));
        }
        m_handle = std::exchange(other.m_handle, kClosed);
    }
    return *this;
}

File::~File() {
    if (m_handle != kClosed) {
        Calls().CloseHandle(Handle(m_handle));
    }
}

std::optional<File> File::OpenForReading(const std::filesystem::path& path) {
    // A folder fails here, because CreateFileW opens one only with FILE_FLAG_BACKUP_SEMANTICS.
    // Writing is shared as well, since the open would otherwise fail while another handle has
    // write access.
    const HANDLE h = OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    File file(reinterpret_cast<std::intptr_t>(h));
    // Only a file on a disk: no pipe, console or device.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::SetLastError(ERROR_BAD_FILE_TYPE);
        // `file` already owns the handle, so this return closes it through the destructor.
        return std::nullopt;
    }
    return file;
}

std::optional<File> File::Create(const std::filesystem::path& path) {
    const HANDLE h = OpenHandle(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    return File(reinterpret_cast<std::intptr_t>(h));
}

bool File::IsOpen() const { return m_handle != kClosed; }

std::optional<std::size_t> File::Read(void* buffer, std::size_t bytes) {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        // The cap keeps the cast to 32 bits exact: 3 GiB are read in calls of at most 1 GiB, while
        // an uncapped 4 GiB would become 0, and a read of 0 bytes would pass for the end of the
        // file.
        const DWORD want = static_cast<DWORD>(std::min(bytes - done, kMaxCallBytes));
        DWORD got = 0;
        if (!Calls().ReadFile(Handle(m_handle), at + done, want, &got, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) {
                break;  // the writing end of a pipe closed: its end of file
            }
            return std::nullopt;
        }
        // At the end of a file ReadFile succeeds with 0 bytes. The short count returned then is
        // what tells the loop in file.cpp that its input ended.
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

bool File::Write(const void* buffer, std::size_t bytes) {
    if (m_handle == kClosed) {
        return false;
    }
    const auto* at = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        const DWORD want = static_cast<DWORD>(std::min(bytes - done, kMaxCallBytes));
        DWORD put = 0;
        // A call that succeeds but writes nothing counts as a failure, or the loop might never
        // end. On false, earlier rounds may already have written part of the buffer.
        if (!Calls().WriteFile(Handle(m_handle), at + done, want, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool File::Seek(std::uint64_t offsetBytes) {
    // Beyond this limit the cast below would give a negative offset.
    if (m_handle == kClosed || offsetBytes > kMaxOffsetBytes) {
        return false;
    }
    LARGE_INTEGER target;
    target.QuadPart = static_cast<LONGLONG>(offsetBytes);
    return Calls().SetFilePointerEx(Handle(m_handle), target, nullptr, FILE_BEGIN) != 0;
}

std::optional<std::uint64_t> File::Position() const {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    // A move by 0 from the current position changes nothing and reports where the pointer stands.
    if (!Calls().SetFilePointerEx(Handle(m_handle), zero, &at, FILE_CURRENT) || at.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at.QuadPart);
}

std::optional<std::uint64_t> File::Size() const {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!Calls().GetFileSizeEx(Handle(m_handle), &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool File::Truncate(std::uint64_t sizeBytes) {
    if (m_handle == kClosed || sizeBytes > kMaxOffsetBytes) {
        return false;
    }
    // One call that leaves the position where it was, as ftruncate does.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(sizeBytes);
    return Calls().SetFileInformationByHandle(Handle(m_handle), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool File::IsAt(const std::filesystem::path& path) const {
    BY_HANDLE_FILE_INFORMATION open{};
    if (m_handle == kClosed || !Calls().GetFileInformationByHandle(Handle(m_handle), &open)) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION named{};
    return IdentityOf(path, named) && SameIdentity(open, named);
}

bool File::Close() {
    if (m_handle == kClosed) {
        return false;
    }
    // m_handle is cleared before the result is known, so after a failed close neither the
    // destructor nor a second Close passes the same handle on again.
    return Calls().CloseHandle(Handle(std::exchange(m_handle, kClosed))) != 0;
}

// Windows has no kernel copy between two open handles: the copy is always the
// read and write loop of file.cpp.
KernelCopy detail::CopyWithKernel(File&, std::uint64_t, std::uint64_t, File&, std::uint64_t&) {
    // The byte count is left untouched, so CopyRangeWay starts its loop at the range's first byte
    // with the full length.
    return KernelCopy::Fallback;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    // A path that cannot be opened gives false, so two names of a missing file are not the same
    // file.
    return IdentityOf(a, first) && IdentityOf(b, second) && SameIdentity(first, second);
}

// Win32 takes NUL, in any case and in any folder, for the device; the output
// code refuses the other spellings that would reach it ("nul.mp3", "nul ").
bool IsNullDevice(const std::filesystem::path& path) {
    const std::wstring name = path.filename().wstring();
    return ::CompareStringOrdinal(name.c_str(), -1, L"NUL", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace coupilo::app
