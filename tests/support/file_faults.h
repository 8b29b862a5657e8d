#pragma once
// File faults for tests, at the level of the system calls: a table put in place
// of the real one that asks before each call File makes, and fails it as the
// system would, with the kernel's copy calls there or taken away.
#include <functional>
#include <iosfwd>

#include "app/system_calls.h"

namespace coupilo::test {

// What a call of File does, as the fault tests count and fail it. open with
// O_CREAT is a Create; a kernel copy reads and writes, so it is asked as
// KernelCopy (copy_file_range) or Sendfile, then as Read and as Write.
// A Rename is the step that puts a whole output under its name (rename, or the
// rename that never replaces, or its link).
enum class FileOp { Open, Create, Read, Write, Seek, Truncate, Close, KernelCopy, Sendfile, Rename };
const char* OpName(FileOp op);
void PrintTo(FileOp op, std::ostream* out);

// The kernel copy calls the system offers File. With either of the first two,
// every copy takes the kernel's copy first, as a join does; the third is the
// read and write loop, as a split takes it.
enum class CopyCalls {
    Kernel,        // copy_file_range, then sendfile: Linux as it is
    SendfileOnly,  // no copy_file_range, as before Linux 4.5
    BufferOnly,    // neither: every copy is File's read and write loop
};
const char* CopyCallsName(CopyCalls calls);
void PrintTo(CopyCalls calls, std::ostream* out);

// Asked before each call with each kind of operation the call makes (every one
// of them, so that counts stay the same whatever fails); 0 lets the call
// through, anything else is the errno it fails with. Only the close of a file
// opened for writing is a Close (that of a file only read loses nothing), and a
// failed close still closes the descriptor, as the system does. stat and fstat
// are never failed.
using FaultDecision = std::function<int(FileOp op)>;

// The fault table for the scope; the table that was there comes back at its end.
class ScopedFileFaults {
public:
    explicit ScopedFileFaults(FaultDecision decide, CopyCalls copyCalls = CopyCalls::Kernel);
    ~ScopedFileFaults();
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

    struct State {
        FaultDecision decide;
        CopyCalls copyCalls;
    };

private:
    State m_state;
    const State* m_previousState;
    app::SystemCalls m_previousCalls;
};

// The short form, for a test that fails calls with EIO: each kind of operation
// of each call fails when `hook` answers true; a null hook puts the real calls
// back. A test that sets a hook clears it before it ends.
void SetFileFaultHook(std::function<bool(FileOp op)> hook);

}  // namespace coupilo::test
