#pragma once
// Tools of the fault-injection tests: a fault plan for the file calls of the
// engine, descriptor counts, snapshots of a folder tree, and a child process with a
// file-size limit, where a write beyond the limit fails with EFBIG as it would
// on a full disk.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "app/win32.h"
#else
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/file.h"
#include "support/file_faults.h"
#include "support/scratch_dir.h"

namespace coupilo::test {

// One kind of fault: the N-th operation of `op` fails with `error`, and with
// `sticky` every later one too (a disk that is full stays full; a bad sector
// fails once), on a system that offers the kernel copy calls `copyCalls`.
struct FaultCase {
    const char* name;
    FileOp op;
    bool sticky;
    int error;
    CopyCalls copyCalls;
    // The kernel cannot copy these files, so the copy goes on another way: the
    // run completes, with the same bytes. Otherwise the run fails.
    bool completes = false;
};
inline void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Every kind of fault a run is tried against, for INSTANTIATE_TEST_SUITE_P with
// ::testing::ValuesIn and FaultCaseName: on the kernel's copy (a join's), on
// sendfile alone, and on the read and write loop (a split's). A kernel copy is
// a Read and a Write of its own.
inline constexpr FaultCase kFileFaultCases[] = {
    {"DiskFullFromWriteN", FileOp::Write, true, ENOSPC, CopyCalls::Kernel},
    {"WriteErrorN", FileOp::Write, false, EIO, CopyCalls::Kernel},
    {"ReadErrorN", FileOp::Read, false, EIO, CopyCalls::Kernel},
    {"ReadErrorsFromN", FileOp::Read, true, EIO, CopyCalls::Kernel},
    {"CreateFailsN", FileOp::Create, false, EACCES, CopyCalls::Kernel},
    {"OpenFailsN", FileOp::Open, false, ENOENT, CopyCalls::Kernel},
    {"SeekFailsN", FileOp::Seek, false, EIO, CopyCalls::Kernel},
    {"CloseFailsN", FileOp::Close, false, EIO, CopyCalls::Kernel},
    {"RenameFailsN", FileOp::Rename, true, EACCES, CopyCalls::Kernel},
#ifndef _WIN32  // Windows has no kernel copy: every copy there is the loop of the rows above
    {"KernelCopyAcrossFileSystemsN", FileOp::KernelCopy, false, EXDEV, CopyCalls::Kernel, true},
    {"SendfileErrorN", FileOp::Sendfile, false, EIO, CopyCalls::SendfileOnly},
    {"SendfileRefusesFromN", FileOp::Sendfile, true, EINVAL, CopyCalls::SendfileOnly, true},
    {"DiskFullFromWriteNInTheLoop", FileOp::Write, true, ENOSPC, CopyCalls::BufferOnly},
    {"WriteErrorNInTheLoop", FileOp::Write, false, EIO, CopyCalls::BufferOnly},
    {"ReadErrorNInTheLoop", FileOp::Read, false, EIO, CopyCalls::BufferOnly},
    {"ReadErrorsFromNInTheLoop", FileOp::Read, true, EIO, CopyCalls::BufferOnly},
    {"SeekFailsNInTheLoop", FileOp::Seek, false, EIO, CopyCalls::BufferOnly},
#endif
};
inline std::string FaultCaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

// Counts every file operation by kind and fails as its case says. An optional
// action runs at each operation first (to change a file under the run).
class FaultPlan {
public:
    FaultPlan(const FaultCase& c, int failAt)
        : m_op(c.op), m_failAt(failAt), m_sticky(c.sticky), m_error(c.error), m_copyCalls(c.copyCalls) {}
    static FaultPlan CountOnly(CopyCalls copyCalls = CopyCalls::Kernel) {
        return FaultPlan(FaultCase{"CountOnly", FileOp::Open, false, 0, copyCalls}, 0);
    }

    // The errno the operation fails with, or 0.
    int operator()(FileOp op) {
        const int seen = ++m_seen[op];
        if (m_action) {
            m_action(op, seen);
        }
        if (m_failAt <= 0 || op != m_op) {
            return 0;
        }
        const bool fail = m_sticky ? seen >= m_failAt : seen == m_failAt;
        m_fired = m_fired || fail;
        return fail ? m_error : 0;
    }
    int Seen(FileOp op) const {
        const auto found = m_seen.find(op);
        return found == m_seen.end() ? 0 : found->second;
    }
    bool Fired() const { return m_fired; }
    CopyCalls Copy() const { return m_copyCalls; }
    void OnOperation(std::function<void(FileOp, int)> action) { m_action = std::move(action); }

private:
    FileOp m_op;
    int m_failAt;
    bool m_sticky;
    int m_error;
    CopyCalls m_copyCalls;
    bool m_fired = false;
    std::map<FileOp, int> m_seen;
    std::function<void(FileOp, int)> m_action;
};

// Puts the plan in place of the system's file calls for the scope; the plan
// must outlive it.
class ScopedFaultPlan {
public:
    explicit ScopedFaultPlan(FaultPlan& plan)
        : m_faults([&plan](FileOp op) { return plan(op); }, plan.Copy()) {}

private:
    ScopedFileFaults m_faults;
};

// Open descriptors of this process (the listing's own descriptor counted each
// time); on Windows its open handles.
inline int OpenDescriptorCount() {
#ifdef _WIN32
    DWORD handles = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
    return static_cast<int>(handles);
#else
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
#endif
}

// Every file under `root` (relative path -> bytes), folders as "name/" with no
// bytes; the relative folders in `skip` are left out with all they hold.
using TreeSnapshot = std::map<std::string, Bytes>;
inline TreeSnapshot Snapshot(const std::filesystem::path& root,
                             const std::vector<std::string>& skip = {}) {
    TreeSnapshot tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = std::filesystem::relative(it->path(), root).string();
        if (std::find(skip.begin(), skip.end(), relative) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) {
            tree[relative + "/"] = {};
        } else {
            tree[relative] = ReadFileBytes(it->path());
        }
    }
    return tree;
}

#ifndef _WIN32  // POSIX-only from here: fork, file-size limits and mount namespaces

// Runs `body` in a child process whose files may grow to `limitBytes` at most
// (RLIMIT_FSIZE; SIGXFSZ ignored, so the write fails with EFBIG instead of
// killing the child). Answers the child's exit code, body's answer, or -1 when
// the child did not exit by itself. The child leaves through _exit, so nothing
// of the parent's test state runs twice.
inline int RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(120);
        }
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command-line tool built beside the test programs, or empty.
inline std::filesystem::path CommandLineTool() {
    std::error_code error;
    const std::filesystem::path tool =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "mp3coupilo-cli";
    return !error && std::filesystem::exists(tool) ? tool : std::filesystem::path();
}

// How a program ended: its exit code, or the signal that killed it.
struct ProgramEnd {
    bool exited = false;
    int code = -1;    // when exited
    int signal = 0;   // when killed
};

// Runs `program` with `args` as a batch job would under `ulimit -f`: files may
// grow to `limitBytes`, SIGXFSZ keeps its default action (death), stderr goes
// to `errorsFile`.
inline ProgramEnd RunProgramUnderFileSizeLimit(const std::filesystem::path& program,
                                               const std::vector<std::string>& args,
                                               std::uint64_t limitBytes,
                                               const std::filesystem::path& errorsFile) {
    const pid_t child = ::fork();
    if (child < 0) {
        return {};
    }
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        const int errors = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(120);
        }
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return {};
        }
    }
    ProgramEnd end;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// Gives the calling process a mount namespace of its own: directly with the
// right to mount, else inside a user namespace of its own (where an ordinary
// user may mount a tmpfs), mapping its user and group to themselves so the
// files it makes keep their owner.
inline bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}
inline bool EnterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) == 0) {
        return true;
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Exit code of RunOnSmallDisk's child when it cannot have a disk of its own.
inline constexpr int kNoSmallDisk = 125;

// Runs `body` in a child process that sees `folder` as an empty file system of
// `sizeBytes` (a tmpfs mounted in a mount namespace of the child's own, so it
// disappears with the child and the machine never sees it): a write that does
// not fit fails with ENOSPC, a real full disk. Needs the right to mount, or
// user namespaces; answers kNoSmallDisk when the system allows neither.
inline int RunOnSmallDisk(const std::filesystem::path& folder, std::uint64_t sizeBytes,
                          const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        const std::string options = "size=" + std::to_string(sizeBytes);
        if (!EnterOwnMountNamespace() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            ::_exit(kNoSmallDisk);
        }
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace coupilo::test
