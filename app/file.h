#pragma once
// The engine's one way to the file system: an open file with 64-bit sizes and
// offsets. POSIX descriptors here, Win32 handles on Windows, both behind the same
// few calls, which reach the system through the table of app/system_calls.h.
// Every call reports failure in its result; nothing throws.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace coupilo::app {

class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();  // closes the file if it is still open

    // Opens an existing file for reading. Empty when it cannot be opened or
    // names a folder.
    static std::optional<File> OpenForReading(const std::filesystem::path& path);
    // Creates a file for writing, replacing and emptying any file of that name.
    static std::optional<File> Create(const std::filesystem::path& path);

    bool IsOpen() const;

    // Reads up to `bytes` bytes at the current position, retrying short reads, so
    // fewer bytes than asked mean the end of the file. Empty on a read error.
    std::optional<std::size_t> Read(void* buffer, std::size_t bytes);
    // Writes all `bytes` bytes at the current position; false on any failure,
    // a short write included.
    bool Write(const void* buffer, std::size_t bytes);
    // Moves to `offsetBytes` from the start of the file.
    bool Seek(std::uint64_t offsetBytes);
    std::optional<std::uint64_t> Position() const;
    std::optional<std::uint64_t> Size() const;
    // Cuts the file to `sizeBytes` through the open handle, so it is this very
    // file that is cut even if its path now names another. The position is left
    // where it was. Used by a failed run to take back what it wrote.
    bool Truncate(std::uint64_t sizeBytes);
    // True when `path` still names this open file (the same device and inode,
    // or the same Win32 file identity); false when the file was removed or its
    // folder taken away, or the path now names another file. A run checks it
    // before it reports a file as written.
    bool IsAt(const std::filesystem::path& path) const;
    // Closes the file; false when the system reports an error (for a written
    // file that can mean lost data). The file is closed either way.
    bool Close();

    // The descriptor (POSIX) or handle (Win32), for the kernel's own copy calls.
    std::intptr_t NativeHandle() const { return m_handle; }

private:
    friend class OutputFile;  // creates its files with flags of its own
    explicit File(std::intptr_t handle) : m_handle(handle) {}
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed;
};

// Copies `lengthBytes` bytes from `from` at `offsetBytes` to the end of what was
// written to `to` so far, with the kernel's own copy where the platform has one
// (copy_file_range, then sendfile), else with a read and write loop on one large
// buffer. On return `from` is positioned after the copied range. Returns the
// number of bytes copied, which is less than asked only when `from` ended
// first; empty on a read or write error.
std::optional<std::uint64_t> CopyRange(File& from, std::uint64_t offsetBytes,
                                       std::uint64_t lengthBytes, File& to);

// Small enough that progress shows inside a long track or input and that a stop
// is seen soon; the copy's buffer lives as long as its thread, so the piece
// size costs nothing.
inline constexpr std::uint64_t kCopyPieceBytes = std::uint64_t{32} << 20;

// What a run copies, which decides how CopyRangeInPieces moves the bytes: the
// kernel's copy or the read and write loop, and the loop's buffer size.
enum class CopyUse {
    TrackOfSplit,  // ranges of one source, each into a new file
    InputOfJoin,   // whole inputs, one after another, appended to one file
};

enum class PieceCopy { Copied, Failed, Stopped };

// Copies [beginBytes, endBytes) of `from` to `to` the way that is fastest for
// `use`, one piece of at most kCopyPieceBytes at a time, and calls `pieceDone`
// with the offset in `from` reached after each piece; its answer false stops
// the copy there (Stopped). The loop's buffer is allocated once per thread, at
// its first use, and released when the thread ends. Failed on a read or write
// error and when `from` ends before `endBytes`. `toAtBytes` is where `to` stands
// (the bytes written before the copy): the loop sizes its first write and the
// first piece so that every later write begins at a multiple of its buffer in
// `to`; it changes no byte.
PieceCopy CopyRangeInPieces(File& from, std::uint64_t beginBytes, std::uint64_t endBytes, File& to,
                            CopyUse use,
                            const std::function<bool(std::uint64_t reachedBytes)>& pieceDone,
                            std::uint64_t toAtBytes = 0);

// True when both paths name the same existing file (same device and inode, or
// the same Win32 file identity), however they are spelt.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the path names the discard device (/dev/null, or any name of its
// device; NUL on Windows), where what is written is not kept.
bool IsNullDevice(const std::filesystem::path& path);

}  // namespace coupilo::app
