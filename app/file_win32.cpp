#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "app/file.h"

namespace coupilo::app {
namespace {

FileFaultHook& FaultHook() {
    static FileFaultHook hook;
    return hook;
}

// True when the test hook asks `op` to fail; the last error then reads as a
// failing device would leave it.
bool Faulted(FileOp op) {
    const FileFaultHook& hook = FaultHook();
    if (hook && hook(op)) {
        ::SetLastError(ERROR_IO_DEVICE);
        return true;
    }
    return false;
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max());
// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMaxCallBytes = std::size_t{1} << 30;
constexpr std::size_t kCopyBufferBytes = std::size_t{1} << 20;

// Shared reading lets a player keep the file open while it is split; a created
// file is shared for reading only.
HANDLE OpenHandle(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
                  FileOp op) {
    if (Faulted(op)) {
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

}  // namespace

// kClosed is -1, which is also INVALID_HANDLE_VALUE.
File::File(File&& other) noexcept : m_handle(std::exchange(other.m_handle, kClosed)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle != kClosed) {
            ::CloseHandle(Handle(m_handle));
        }
        m_handle = std::exchange(other.m_handle, kClosed);
    }
    return *this;
}

File::~File() {
    if (m_handle != kClosed) {
        ::CloseHandle(Handle(m_handle));
    }
}

std::optional<File> File::OpenForReading(const std::filesystem::path& path) {
    const HANDLE h = OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                FileOp::Open);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    File file(reinterpret_cast<std::intptr_t>(h));
    // Only a file on a disk: no pipe, console or device.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::SetLastError(ERROR_BAD_FILE_TYPE);
        return std::nullopt;
    }
    return file;
}

std::optional<File> File::Create(const std::filesystem::path& path) {
    const HANDLE h = OpenHandle(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FileOp::Create);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    return File(reinterpret_cast<std::intptr_t>(h));
}

bool File::IsOpen() const { return m_handle != kClosed; }

std::optional<std::size_t> File::Read(void* buffer, std::size_t bytes) {
    if (m_handle == kClosed || Faulted(FileOp::Read)) {
        return std::nullopt;
    }
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        const DWORD want = static_cast<DWORD>(std::min(bytes - done, kMaxCallBytes));
        DWORD got = 0;
        if (!::ReadFile(Handle(m_handle), at + done, want, &got, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) {
                break;  // the writing end of a pipe closed: its end of file
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

bool File::Write(const void* buffer, std::size_t bytes) {
    if (m_handle == kClosed || Faulted(FileOp::Write)) {
        return false;
    }
    const auto* at = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        const DWORD want = static_cast<DWORD>(std::min(bytes - done, kMaxCallBytes));
        DWORD put = 0;
        if (!::WriteFile(Handle(m_handle), at + done, want, &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool File::Seek(std::uint64_t offsetBytes) {
    if (m_handle == kClosed || Faulted(FileOp::Seek) || offsetBytes > kMaxOffset) {
        return false;
    }
    LARGE_INTEGER target;
    target.QuadPart = static_cast<LONGLONG>(offsetBytes);
    return ::SetFilePointerEx(Handle(m_handle), target, nullptr, FILE_BEGIN) != 0;
}

std::optional<std::uint64_t> File::Position() const {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(Handle(m_handle), zero, &at, FILE_CURRENT) || at.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at.QuadPart);
}

std::optional<std::uint64_t> File::Size() const {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(m_handle), &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool File::Truncate(std::uint64_t sizeBytes) {
    if (m_handle == kClosed || sizeBytes > kMaxOffset || Faulted(FileOp::Truncate)) {
        return false;
    }
    const std::optional<std::uint64_t> at = Position();
    LARGE_INTEGER target;
    target.QuadPart = static_cast<LONGLONG>(sizeBytes);
    if (!at || !::SetFilePointerEx(Handle(m_handle), target, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(Handle(m_handle))) {
        return false;
    }
    return Seek(*at);
}

bool File::IsAt(const std::filesystem::path& path) const {
    BY_HANDLE_FILE_INFORMATION open{};
    if (m_handle == kClosed || !::GetFileInformationByHandle(Handle(m_handle), &open)) {
        return false;
    }
    const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION named{};
    const bool known = ::GetFileInformationByHandle(h, &named) != 0;
    ::CloseHandle(h);
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

bool File::Close() {
    if (m_handle == kClosed) {
        return false;
    }
    const HANDLE h = Handle(std::exchange(m_handle, kClosed));
    const bool faulted = Faulted(FileOp::Close);
    const bool closed = ::CloseHandle(h) != 0;
    return closed && !faulted;
}

// Windows has no kernel copy between two open handles, so this is always the
// read and write loop on one buffer.
std::optional<std::uint64_t> CopyRange(File& from, std::uint64_t offsetBytes,
                                       std::uint64_t lengthBytes, File& to) {
    if (!from.IsOpen() || !to.IsOpen() || !from.Seek(offsetBytes)) {
        return std::nullopt;
    }
    const std::size_t bufferBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(lengthBytes, 1),
                                                         kCopyBufferBytes));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bufferBytes]);
    std::uint64_t done = 0;
    while (done < lengthBytes) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes - done, bufferBytes));
        const std::optional<std::size_t> got = from.Read(buffer.get(), want);
        if (!got) {
            return std::nullopt;
        }
        if (*got > 0 && !to.Write(buffer.get(), *got)) {
            return std::nullopt;
        }
        done += *got;
        if (*got < want) {
            break;
        }
    }
    return done;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Opening with no access right still gives the file's identity, and
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be compared too.
    auto identity = [](const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE h = ::CreateFileW(path.c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool known = ::GetFileInformationByHandle(h, &info) != 0;
        ::CloseHandle(h);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (!identity(a, first) || !identity(b, second)) {
        return false;
    }
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

void SetFileFaultHook(FileFaultHook hook) { FaultHook() = std::move(hook); }

}  // namespace coupilo::app
