/*
 * Makes chosen file operations fail by putting wrappers into the program's table of system calls.
 * A wrapper asks the decision in g_state for an errno value, and goes on to the real call when the
 * answer is 0. A ScopedFileFaults saves the table and decision it finds and puts them back when
 * destroyed, so scopes have to end in the reverse of the order they began. SetFileFaultHook keeps
 * one such scope alive between calls.
 */
#include "support/file_faults.h"

#include <fcntl.h>

#include "app/file.h"

#include <cerrno>
#include <initializer_list>
#include <optional>
#include <ostream>

namespace coupilo::test {
namespace {

// Taken once and called directly by the wrappers, so nested scopes do not chain: only the
// innermost decision is asked.
const app::SystemCalls& Real() {
    static const app::SystemCalls real = app::RealSystemCalls();
    return real;
}

// The decision in force; the fault table is only in place while there is one.
const ScopedFileFaults::State* g_state = nullptr;

// Asks about every kind in `ops`, and answers the first error given.
int Decide(std::initializer_list<FileOp> ops) {
    int error = 0;
    // Goes on after an error, so that a decision that counts its calls sees each kind. Answers of
    // 0, EIO and ENOSPC give EIO.
    for (const FileOp op : ops) {
        const int answer = g_state != nullptr && g_state->decide ? g_state->decide(op) : 0;
        error = error != 0 ? error : answer;
    }
    return error;
}

template <class Result>
Result Fail(int error) {
    errno = error;
    return static_cast<Result>(-1);
}

// O_CREAT alone makes it a Create, even where the file already exists. A refusal comes before the
// real call, so no file is made.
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
    // Asked before closing, as a closed descriptor no longer has flags to read.
    const int flags = ::fcntl(fd, F_GETFL);
    const bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    const int error = written ? Decide({FileOp::Close}) : 0;
    // The real close runs even when a fault is due, so the descriptor does not leak. Fail sets
    // errno afterwards, so that close cannot overwrite it.
    const int closed = Real().close(fd);
    return error != 0 ? Fail<int>(error) : closed;
}

// Asks about reading and writing too, as this one call does both: a decision that fails writes
// also takes effect when the kernel moves the bytes.
ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t bytes,
                      unsigned flags) {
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

// Asks as a Rename, so one decision covers all three calls that give a file its new name.
int Link(const char* from, const char* to) {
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
    // A call that is null in the real table stays null, so its wrapper is never left with nothing
    // to call.
    calls.renameat2 = Real().renameat2 != nullptr ? Renameat2 : nullptr;
    calls.link = Link;
    // Kernel keeps both copy calls, SendfileOnly drops copy_file_range, and BufferOnly drops both.
    const bool withCopyFileRange = copyCalls == CopyCalls::Kernel;
    const bool withSendfile = copyCalls != CopyCalls::BufferOnly;
    calls.copy_file_range =
        withCopyFileRange && Real().copy_file_range != nullptr ? CopyFileRange : nullptr;
    calls.sendfile = withSendfile && Real().sendfile != nullptr ? Sendfile : nullptr;
    return calls;
}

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

const char* CopyCallsName(CopyCalls calls) {
    switch (calls) {
    case CopyCalls::Kernel: return "Kernel";
    case CopyCalls::SendfileOnly: return "Sendfile";
    case CopyCalls::BufferOnly: return "PlainLoop";
    }
    return "?";
}

void PrintTo(CopyCalls calls, std::ostream* out) { *out << CopyCallsName(calls); }

ScopedFileFaults::ScopedFileFaults(FaultDecision decide, CopyCalls copyCalls)
    : m_state{std::move(decide), copyCalls}, m_previousState(g_state) {
    // Set before the table goes in, so the first wrapped call already finds its decision. The
    // address is kept: the object must stay where it was built.
    g_state = &m_state;
    m_previousCalls = app::SetSystemCallsForTest(FaultCalls(copyCalls));
    m_previousKernelFirst = app::SetKernelCopyFirstForTest(copyCalls != CopyCalls::BufferOnly);
}

ScopedFileFaults::~ScopedFileFaults() {
    app::SetKernelCopyFirstForTest(m_previousKernelFirst);
    app::SetSystemCallsForTest(m_previousCalls);
    g_state = m_previousState;
}

void SetFileFaultHook(std::function<bool(FileOp op)> hook) {
    // An empty hook ends here, with the earlier calls back in place. This restores what the old
    // hook found, so no scope begun since then may still be alive.
    SetHook().reset();
    if (hook) {
        SetHook().emplace([hook = std::move(hook)](FileOp op) { return hook(op) ? EIO : 0; });
    }
}

}  // namespace coupilo::test
