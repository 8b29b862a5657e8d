/*
 * Stands between the program and the system's file calls so that a chosen call can be made to
 * fail. A ScopedFileFaults publishes its decision in g_state and installs a table of wrappers; a
 * wrapper names its kind of operation to Decide, then either sets the system's error and reports
 * failure or passes its arguments to the real call. The Windows and POSIX halves each supply
 * wrappers and a FaultCalls, and the code after them is shared. The state and the table are
 * global, so nested scopes must end in the reverse order of their start.
 */
#include "support/file_faults.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

#include "app/file.h"

#include <cerrno>
#include <initializer_list>
#include <optional>
#include <ostream>
#ifdef _WIN32
#include <set>
#endif

namespace coupilo::test {
namespace {

// Fetched at the first use and kept. The wrappers call through this copy and not through the table
// in force, which would lead straight back to them.
const app::SystemCalls& Real() {
    static const app::SystemCalls real = app::RealSystemCalls();
    return real;
}

// The decision in force; the fault table is only in place while there is one.
const ScopedFileFaults::State* g_state = nullptr;

// Asks about every kind in `ops`, and answers the first error given.
int Decide(std::initializer_list<FileOp> ops) {
    int error = 0;
    for (const FileOp op : ops) {
        const int answer = g_state != nullptr && g_state->decide ? g_state->decide(op) : 0;
        // Keeps the first error but goes on asking, so a decision that counts calls sees the whole
        // list. If KernelCopy gets 0, Read EIO and Write ENOSPC, all three are asked and the
        // answer is EIO. With no state or an empty decision the answer is 0.
        error = error != 0 ? error : answer;
    }
    return error;
}

#ifdef _WIN32

// The Win32 error a failing disk, a full one, a refusal or a missing file
// leaves, for the errno the decision gives.
DWORD Win32Error(int error) {
    // Several errno values share one Win32 error, and one not listed, such as EIO, becomes
    // ERROR_IO_DEVICE.
    switch (error) {
    case ENOSPC:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    default:
        return ERROR_IO_DEVICE;
    }
}

BOOL Fail(int error) {
    ::SetLastError(Win32Error(error));
    return FALSE;
}

// The handles opened with a right to write: only their close can lose data, so
// only theirs is a Close, as on POSIX.
std::set<HANDLE>& WrittenHandles() {
    // Holds open handles only: CloseFault takes each one out, because the system may give the same
    // value to a later file.
    static std::set<HANDLE> handles;
    return handles;
}

// A handle opened with no access right only asks for the file's identity, as
// stat does on POSIX: it is neither counted nor failed.
HANDLE WINAPI CreateFileFault(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (access != 0) {
        // Judged by what is asked for, not by what is on the disk: OPEN_ALWAYS is a Create even
        // when the file exists, just as O_CREAT is on POSIX.
        const bool creates = disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING;
        if (const int error = Decide({creates ? FileOp::Create : FileOp::Open})) {
            Fail(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    const HANDLE handle =
        Real().CreateFileW(path, access, share, security, disposition, flags, templateFile);
    if (handle != INVALID_HANDLE_VALUE && (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0) {
        WrittenHandles().insert(handle);
    }
    return handle;
}

BOOL WINAPI ReadFault(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD got, LPOVERLAPPED overlapped) {
    if (const int error = Decide({FileOp::Read})) {
        return Fail(error);
    }
    return Real().ReadFile(file, buffer, bytes, got, overlapped);
}

BOOL WINAPI WriteFault(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD put, LPOVERLAPPED overlapped) {
    if (const int error = Decide({FileOp::Write})) {
        return Fail(error);
    }
    return Real().WriteFile(file, buffer, bytes, put, overlapped);
}

BOOL WINAPI SeekFault(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER at, DWORD method) {
    if (const int error = Decide({FileOp::Seek})) {
        return Fail(error);
    }
    return Real().SetFilePointerEx(file, distance, at, method);
}

BOOL WINAPI SetInformationFault(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                DWORD bytes) {
    // Only setting the end of the file is a Truncate; other kinds of information go through
    // without being asked about.
    if (kind == FileEndOfFileInfo) {
        if (const int error = Decide({FileOp::Truncate})) {
            return Fail(error);
        }
    }
    return Real().SetFileInformationByHandle(file, kind, information, bytes);
}

// A failed close still closes the handle, as the system does.
BOOL WINAPI CloseFault(HANDLE file) {
    const bool written = WrittenHandles().erase(file) != 0;
    const int error = written ? Decide({FileOp::Close}) : 0;
    const BOOL closed = Real().CloseHandle(file);
    // Fail comes after the real close, so that CloseHandle cannot replace the last error the
    // caller will read.
    return error != 0 ? Fail(error) : closed;
}

// The step that puts a whole output under its name.
BOOL WINAPI MoveFault(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (const int error = Decide({FileOp::Rename})) {
        return Fail(error);
    }
    return Real().MoveFileExW(from, to, flags);
}

// Windows has no kernel copy between two handles: every copy is File's read
// and write loop, whatever `copyCalls` asks for.
app::SystemCalls FaultCalls(CopyCalls) {
    // Starts from a copy of the real table, so a call not replaced below goes straight to the
    // system.
    app::SystemCalls calls = Real();
    calls.CreateFileW = CreateFileFault;
    calls.ReadFile = ReadFault;
    calls.WriteFile = WriteFault;
    calls.SetFilePointerEx = SeekFault;
    calls.SetFileInformationByHandle = SetInformationFault;
    calls.CloseHandle = CloseFault;
    calls.MoveFileExW = MoveFault;
    return calls;
}

#else

// Result is the return type of the wrapped call (int, ssize_t or off_t), each of which reports
// failure as -1 with the reason in errno.
template <class Result>
Result Fail(int error) {
    errno = error;
    return static_cast<Result>(-1);
}

int Open(const char* path, int flags, mode_t mode) {
    if (const int error = Decide({(flags & O_CREAT) != 0 ? FileOp::Create : FileOp::Open})) {
        return Fail<int>(error);
    }
    return Real().open(path, flags, mode);
}

ssize_t Read(int fd, void* buffer, std::size_t bytes) {
    if (const int error = Decide({FileOp::Read})) {
        return Fail<ssize_t>(error);
    }
    return Real().read(fd, buffer, bytes);
}

ssize_t Write(int fd, const void* buffer, std::size_t bytes) {
    if (const int error = Decide({FileOp::Write})) {
        return Fail<ssize_t>(error);
    }
    return Real().write(fd, buffer, bytes);
}

off_t Seek(int fd, off_t offset, int whence) {
    if (const int error = Decide({FileOp::Seek})) {
        return Fail<off_t>(error);
    }
    return Real().lseek(fd, offset, whence);
}

int Truncate(int fd, off_t sizeBytes) {
    if (const int error = Decide({FileOp::Truncate})) {
        return Fail<int>(error);
    }
    return Real().ftruncate(fd, sizeBytes);
}

// Only the close of a file opened for writing can lose data; that of a file
// only read is let through uncounted.
int Close(int fd) {
    // The access mode has to be read while the descriptor is still open. O_WRONLY and O_RDWR both
    // count as written; if fcntl fails, nothing is asked and the real close reports the bad
    // descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    const bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    const int error = written ? Decide({FileOp::Close}) : 0;
    const int closed = Real().close(fd);
    // errno is set after the real close, whose own result is dropped when a fault was decided.
    return error != 0 ? Fail<int>(error) : closed;
}

ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t bytes,
                      unsigned flags) {
    // One kernel copy puts three questions, so a test that fails the nth Write counts this call
    // too, whatever its size.
    if (const int error = Decide({FileOp::KernelCopy, FileOp::Read, FileOp::Write})) {
        return Fail<ssize_t>(error);
    }
    return Real().copy_file_range(in, inOffset, out, outOffset, bytes, flags);
}

ssize_t Sendfile(int out, int in, off_t* inOffset, std::size_t bytes) {
    if (const int error = Decide({FileOp::Sendfile, FileOp::Read, FileOp::Write})) {
        return Fail<ssize_t>(error);
    }
    return Real().sendfile(out, in, inOffset, bytes);
}

int Rename(const char* from, const char* to) {
    if (const int error = Decide({FileOp::Rename})) {
        return Fail<int>(error);
    }
    return Real().rename(from, to);
}

int Renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (const int error = Decide({FileOp::Rename})) {
        return Fail<int>(error);
    }
    return Real().renameat2(fromDir, from, toDir, to, flags);
}

int Link(const char* from, const char* to) {
    // Linking gives the file its final name, so it is asked as a Rename. A caller that tries
    // renameat2 and then link is asked twice.
    if (const int error = Decide({FileOp::Rename})) {
        return Fail<int>(error);
    }
    return Real().link(from, to);
}

app::SystemCalls FaultCalls(CopyCalls copyCalls) {
    app::SystemCalls calls = Real();
    calls.open = Open;
    calls.read = Read;
    calls.write = Write;
    calls.lseek = Seek;
    calls.ftruncate = Truncate;
    calls.close = Close;
    calls.rename = Rename;
    // A call the system lacks stays null in the fault table, so the wrapper is never installed
    // over a missing function. The two kernel copies below follow the same rule.
    calls.renameat2 = Real().renameat2 != nullptr ? Renameat2 : nullptr;
    calls.link = Link;
    // Kernel leaves both copy calls in place, SendfileOnly just sendfile, and BufferOnly neither.
    const bool withCopyFileRange = copyCalls == CopyCalls::Kernel;
    const bool withSendfile = copyCalls != CopyCalls::BufferOnly;
    calls.copy_file_range =
        withCopyFileRange && Real().copy_file_range != nullptr ? CopyFileRange : nullptr;
    calls.sendfile = withSendfile && Real().sendfile != nullptr ? Sendfile : nullptr;
    return calls;
}

#endif

// Keeps the one scope that SetFileFaultHook manages alive between calls; empty means no hook is
// set.
std::optional<ScopedFileFaults>& SetHook() {
    static std::optional<ScopedFileFaults> hook;
    return hook;
}

}  // namespace

const char* OpName(FileOp op) {
    switch (op) {
    case FileOp::Open: return "Open";
    case FileOp::Create: return "Create";
    case FileOp::Read: return "Read";
    case FileOp::Write: return "Write";
    case FileOp::Seek: return "Seek";
    case FileOp::Truncate: return "Truncate";
    case FileOp::Close: return "Close";
    case FileOp::KernelCopy: return "KernelCopy";
    case FileOp::Sendfile: return "Sendfile";
    case FileOp::Rename: return "Rename";
    }
    return "?";
}

void PrintTo(FileOp op, std::ostream* out) { *out << OpName(op); }

// The labels are not all the enumerators' names: SendfileOnly prints as Sendfile and BufferOnly as
// PlainLoop.
const char* CopyCallsName(CopyCalls calls) {
    switch (calls) {
    case CopyCalls::Kernel: return "Kernel";
    case CopyCalls::SendfileOnly: return "Sendfile";
    case CopyCalls::BufferOnly: return "PlainLoop";
    }
    return "?";
}

void PrintTo(CopyCalls calls, std::ostream* out) { *out << CopyCallsName(calls); }

// The old g_state is saved before the body replaces it, and the new state is published before the
// table goes in, so no wrapper runs without its decision. g_state points into this object, which
// must therefore stay where it is; copying is deleted.
ScopedFileFaults::ScopedFileFaults(FaultDecision decide, CopyCalls copyCalls)
    : m_state{std::move(decide), copyCalls}, m_previousState(g_state) {
    g_state = &m_state;
    app::SystemCalls calls = FaultCalls(copyCalls);
    calls.kernelCopyFirst = copyCalls != CopyCalls::BufferOnly;
    m_previousCalls = app::SetSystemCallsForTest(calls);
}

// Undoes the constructor in reverse: the earlier table returns first, then the earlier state. For
// an inner scope, that puts the outer scope's decision back in force.
ScopedFileFaults::~ScopedFileFaults() {
    app::SetSystemCallsForTest(m_previousCalls);
    g_state = m_previousState;
}

void SetFileFaultHook(std::function<bool(FileOp op)> hook) {
    // Ends the old hook's scope before a new one saves the table in force, so hooks replace each
    // other and do not nest. A null hook stops here. Any ScopedFileFaults begun after the old hook
    // must have ended by now.
    SetHook().reset();
    if (hook) {
        // Uses the default CopyCalls::Kernel, so the hook is also asked about kernel copies where
        // the system has them.
        SetHook().emplace([hook = std::move(hook)](FileOp op) { return hook(op) ? EIO : 0; });
    }
}

}  // namespace coupilo::test
