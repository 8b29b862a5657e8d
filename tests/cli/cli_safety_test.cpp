// mp3coupilo-cli tried as a hostile user and a careless script would: closed
// descriptors, existing files and links at output names, FIFOs, duplicate names,
// signals in the middle of a track, standard output that cannot be written.
// Every case checks that the inputs are byte for byte as they were, that nothing
// outside the chosen folder changed, and that no partial file stands under a
// final name.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

// How one standard descriptor of the tool is set up.
enum class Stdio {
    Capture,     // into a file (stdout) or a pipe the test reads (stderr)
    Closed,      // not open at all
    Full,        // /dev/full: every write fails with ENOSPC
    ClosedPipe,  // a pipe whose reading end is closed: every write fails with EPIPE
};

struct Launch {
    std::vector<std::string> args;
    Stdio out = Stdio::Capture;
    Stdio err = Stdio::Capture;
    rlim_t fileSizeLimitBytes = RLIM_INFINITY;
    rlim_t openFilesLimit = RLIM_INFINITY;
    // With Capture: standard output appended to this file ("prog >> file"),
    // which stays, instead of a new file of the test's own.
    fs::path appendTo{};
};

struct Ended {
    bool exited = false;
    int exitCode = -1;   // when exited
    int signal = 0;      // when killed
    std::string out;
    std::string err;
};

// The tool running in a child process, its stderr on a pipe the test reads.
class Running {
public:
    Running(const Launch& launch, const fs::path& dir)
        : m_outPath(launch.appendTo.empty() ? dir / ".tool-out" : launch.appendTo),
          m_outIsTests(launch.appendTo.empty()) {
        int errPipe[2] = {-1, -1};
        int deadPipe[2] = {-1, -1};
        EXPECT_EQ(::pipe(errPipe), 0);
        EXPECT_EQ(::pipe(deadPipe), 0);
        ::close(deadPipe[0]);  // nobody will ever read it
        const std::string program = COUPILO_CLI_PATH;
        std::vector<std::string> args = launch.args;
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int outFile =
            ::open(m_outPath.c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | (m_outIsTests ? O_TRUNC : O_APPEND), 0644);
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls until exec.
            auto place = [&](Stdio how, int fd, int capture) {
                switch (how) {
                case Stdio::Capture: ::dup2(capture, fd); break;
                case Stdio::Closed: ::close(fd); break;
                case Stdio::Full: ::dup2(full, fd); break;
                case Stdio::ClosedPipe: ::dup2(deadPipe[1], fd); break;
                }
            };
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            place(launch.out, STDOUT_FILENO, outFile);
            place(launch.err, STDERR_FILENO, errPipe[1]);
            for (int fd = 3; fd < 1024; ++fd) {
                ::close(fd);
            }
            ::signal(SIGPIPE, SIG_DFL);
            const struct rlimit size {launch.fileSizeLimitBytes, launch.fileSizeLimitBytes};
            ::setrlimit(RLIMIT_FSIZE, &size);
            const struct rlimit files {launch.openFilesLimit, launch.openFilesLimit};
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(outFile);
        ::close(full);
        ::close(errPipe[1]);
        ::close(deadPipe[1]);
        m_errFd = errPipe[0];
    }
    ~Running() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_errFd >= 0) {
            ::close(m_errFd);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Reads stderr until `marker` has come (true) or the tool closed it (false).
    bool WaitForErr(const std::string& marker) {
        char c = 0;
        while (m_err.find(marker) == std::string::npos) {
            if (::read(m_errFd, &c, 1) != 1) {
                return false;
            }
            m_err += c;
        }
        return true;
    }
    void Signal(int signal) { ASSERT_EQ(::kill(m_pid, signal), 0); }
    // Waits until the tool handles SIGINT (its SigCgt mask in /proc): false
    // when it ended first.
    bool WaitForInterruptHandler() {
        for (;;) {
            std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) == 0 &&
                    (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0) {
                    return true;
                }
            }
            int ended = 0;
            if (::waitpid(m_pid, &ended, WNOHANG) != 0) {
                return false;
            }
            const timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }

    // Waits for the end, guarded against a hang: a tool still running after
    // the guard is killed and the test fails.
    Ended Wait(int guardSeconds = 30) {
        Ended ended;
        int status = 0;
        const timespec pause{0, 10'000'000};
        for (int waited = 0; ::waitpid(m_pid, &status, WNOHANG) == 0; ++waited) {
            if (waited >= guardSeconds * 100) {
                ADD_FAILURE() << "the tool hangs";
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            ::nanosleep(&pause, nullptr);
        }
        m_pid = -1;
        char buffer[4096];
        for (ssize_t got; (got = ::read(m_errFd, buffer, sizeof buffer)) > 0;) {
            m_err.append(buffer, static_cast<std::size_t>(got));
        }
        ended.exited = WIFEXITED(status);
        ended.exitCode = ended.exited ? WEXITSTATUS(status) : -1;
        ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        const Bytes out = ReadFileBytes(m_outPath);
        ended.out.assign(out.begin(), out.end());
        ended.err = m_err;
        if (m_outIsTests) {
            fs::remove(m_outPath);
        }
        return ended;
    }

private:
    fs::path m_outPath;
    bool m_outIsTests;
    pid_t m_pid = -1;
    int m_errFd = -1;
    std::string m_err;
};

Ended RunTool(const Launch& launch, const fs::path& dir) { return Running(launch, dir).Wait(); }

constexpr std::uintmax_t kLargeFileBytes = std::uintmax_t{16} << 20;

// Every entry under `root`: files by their bytes, links by their target, folders,
// FIFOs; so a file written through a link or a link replaced shows.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        if (name == ".tool-out") {
            continue;
        }
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(status)) {
            tree[name + "/"] = "";
        } else if (fs::is_regular_file(status) && it->file_size() > kLargeFileBytes) {
            // A long source is not read whole: its size, inode and time of
            // change show any write to it.
            struct stat info {};
            ::stat(it->path().c_str(), &info);
            tree[name] = "size " + std::to_string(info.st_size) + " inode " +
                         std::to_string(info.st_ino) + " changed " +
                         std::to_string(info.st_mtim.tv_sec) + "." +
                         std::to_string(info.st_mtim.tv_nsec);
        } else if (fs::is_regular_file(status)) {
            const Bytes bytes = ReadFileBytes(it->path());
            tree[name] = std::string(bytes.begin(), bytes.end());
        } else {
            tree[name] = "(special)";
        }
    }
    return tree;
}

// The tree without the chosen folder `out/`.
std::map<std::string, std::string> TreeOutside(const fs::path& root) {
    std::map<std::string, std::string> tree = Tree(root);
    std::erase_if(tree, [](const auto& entry) { return entry.first.rfind("out/", 0) == 0; });
    return tree;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

const char kCompleted[] = "Création des pistes bien réalisées.   \n";
const char kJoined[] = "Pistes ont été correctement jointes .\n";
const char kStopped[] = "Création des pistes a été annulée.";
const char kCreationError[] = "Il y a eu une erreur pendant la création des pistes.";
const char kForceHint[] = "--force";

// in/   the user's inputs     out/  the chosen folder     outside/  a bystander
class CliSafety : public ::testing::Test {
protected:
    CliSafety() {
        fs::create_directory(dir / "in");
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "outside");
        WriteFileBytes(source, SourceBytes());
        WriteFileBytes(dir / "in" / "a.mp3", CbrStream(HeaderFields{}, 40));
        WriteFileBytes(dir / "in" / "b.mp3", CbrStream(HeaderFields{}, 30));
        WriteFileBytes(dir / "outside" / "victim.txt", Bytes{'m', 'i', 'n', 'e'});
    }

    // 250 frames of 128 kbps (6.5 s), then a trailer.
    static Bytes SourceBytes() {
        Bytes bytes = CbrStream(HeaderFields{}, 250);
        Append(bytes, Id3v1TagBytes());
        return bytes;
    }

    // A source whose last track, after 0:01, holds `gibibytes` GiB of zeros
    // (a sparse hole, so nothing is written to make it).
    void MakeLongSource(std::uintmax_t gibibytes) {
        longHead = CbrStream(HeaderFields{}, 250);
        WriteFileBytes(source, longHead);
        fs::resize_file(source, fs::file_size(source) + (gibibytes << 30));
    }

    fs::path In(const std::string& name) const { return dir / "in" / name; }
    fs::path Out(const std::string& name) const { return dir / "out" / name; }
    std::string OutDir() const { return (dir / "out").string(); }

    // Nothing outside out/ changed since the fixture was made (or since `Keep`).
    void Keep() { m_outside = TreeOutside(dir.Path()); }
    void ExpectOutsideUnchanged() { EXPECT_EQ(TreeOutside(dir.Path()), m_outside); }

    ScratchDir dir;
    fs::path source = dir / "in" / "src.mp3";
    Bytes longHead;  // the frames before the hole of a long source

private:
    std::map<std::string, std::string> m_outside;
};

// ------------------------------------------------------- closed descriptors

TEST_F(CliSafety, AClosedStderrNeverEndsUpInsideAnOutput) {
    Keep();
    const Ended join = RunTool({{"join", "-o", Out("j.mp3"), In("a.mp3"), In("b.mp3")}, Stdio::Capture,
                            Stdio::Closed},
                           dir.Path());
    EXPECT_EQ(join.exitCode, 0);
    Bytes joined = ReadFileBytes(In("a.mp3"));
    Append(joined, ReadFileBytes(In("b.mp3")));
    EXPECT_EQ(ReadFileBytes(Out("j.mp3")), joined);

    const Ended split = RunTool({{"split", source, "--at", "0:03", "--dir", OutDir()}, Stdio::Closed,
                             Stdio::Closed},
                            dir.Path());
    EXPECT_EQ(split.exitCode, 0);
    EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"j.mp3", "src - 01.mp3", "src - 02.mp3"}));
    for (const char* track : {"src - 01.mp3", "src - 02.mp3"}) {
        EXPECT_FALSE(Contains(Text(ReadFileBytes(Out(track))), "Etat")) << track;
    }
    ExpectOutsideUnchanged();
}

// ------------------------------------------- existing files and bad inputs

struct BadInput {
    const char* name;
    const char* kind;  // how in/bad.mp3 is made
    const char* reason;  // part of the system's reason in the message
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class CliBadJoinInput : public CliSafety, public ::testing::WithParamInterface<BadInput> {};

// join -f -o mix.mp3 BAD a.mp3: refused before the destination is touched.
TEST_P(CliBadJoinInput, LeavesTheDestinationAsItWasAndNamesTheInput) {
    const std::string kind = GetParam().kind;
    const fs::path bad = In("bad.mp3");
    if (kind == "folder") {
        fs::create_directory(bad);
    } else if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(bad.c_str(), 0600), 0);
    } else if (kind == "dangling") {
        fs::create_symlink("nowhere.mp3", bad);
    } else if (kind == "short") {
        WriteFileBytes(bad, Bytes(100, 'x'));
    }
    WriteFileBytes(Out("mix.mp3"), ReadFileBytes(In("b.mp3")));
    Keep();
    const Bytes before = ReadFileBytes(Out("mix.mp3"));

    const Ended run = RunTool({{"join", "-f", "-o", Out("mix.mp3"), bad, In("a.mp3")}}, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, bad.string())) << run.err;
    EXPECT_TRUE(Contains(run.err, GetParam().reason)) << run.err;
    EXPECT_EQ(ReadFileBytes(Out("mix.mp3")), before);
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"mix.mp3"});
    ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    CliSafety, CliBadJoinInput,
    ::testing::Values(BadInput{"Missing", "missing", "No such file or directory"},
                      BadInput{"Folder", "folder", "Is a directory"},
                      BadInput{"Fifo", "fifo", "No such device"},
                      BadInput{"DanglingLink", "dangling", "No such file or directory"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

TEST_F(CliSafety, WithoutForceNoExistingFileIsReplaced) {
    WriteFileBytes(Out("mix.mp3"), Bytes{'o', 'l', 'd'});
    WriteFileBytes(Out("src - 02.mp3"), Bytes{'o', 'l', 'd'});
    WriteFileBytes(Out("album.cue"), Bytes{'o', 'l', 'd'});
    const auto outBefore = Tree(dir / "out");
    Keep();
    const std::vector<std::string> commands[] = {
        {"join", "-o", Out("mix.mp3"), In("a.mp3"), In("b.mp3")},
        {"split", source, "--at", "0:02", "--at", "0:04", "--dir", OutDir()},
        {"cue", source, "--at", "0:02", "-o", Out("album.cue")},
    };
    const fs::path named[] = {Out("mix.mp3"), Out("src - 02.mp3"), Out("album.cue")};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i][0]);
        const Ended run = RunTool({commands[i]}, dir.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, named[i].string())) << run.err;
        EXPECT_TRUE(Contains(run.err, kForceHint)) << run.err;
        EXPECT_EQ(Tree(dir / "out"), outBefore);  // not even track 1 was written
    }
    ExpectOutsideUnchanged();

    // --force gives the window's behaviour: each is replaced when whole.
    const Ended forced = RunTool({{"split", source, "--at", "0:02", "--at", "0:04", "--dir", OutDir(), "-f"}},
                             dir.Path());
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(ReadFileBytes(Out("src - 02.mp3")), (Bytes{'o', 'l', 'd'}));
}

TEST_F(CliSafety, TooFewDescriptorsFailWithoutTouchingTheDestination) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime in the tool needs descriptors of its own";
#endif
    WriteFileBytes(Out("mix.mp3"), Bytes{'o', 'l', 'd'});
    Keep();
    Launch launch{{"join", "-f", "-o", Out("mix.mp3"), In("a.mp3"), In("b.mp3")}};
    launch.openFilesLimit = 4;
    const Ended run = RunTool(launch, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "Too many open files")) << run.err;
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"mix.mp3"});
    EXPECT_EQ(ReadFileBytes(Out("mix.mp3")), (Bytes{'o', 'l', 'd'}));
    ExpectOutsideUnchanged();
}

// ------------------------------------------ what stands at a track's name

TEST_F(CliSafety, AUsersFileAtATrackNameSurvivesAFailedRun) {
    const Bytes mine{'m', 'y', ' ', 'o', 'w', 'n'};
    WriteFileBytes(Out("src - 01.mp3"), mine);
    Keep();
    // Track 1 (2 s, 32 kB) cannot be written whole under a 20 kB file-size limit.
    Launch launch{{"split", source, "--at", "0:02", "--dir", OutDir(), "--force"}};
    launch.fileSizeLimitBytes = 20'000;
    const Ended run = RunTool(launch, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, kCreationError)) << run.err;
    EXPECT_TRUE(Contains(run.err, "File too large")) << run.err;
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"src - 01.mp3"});
    EXPECT_EQ(ReadFileBytes(Out("src - 01.mp3")), mine);
    ExpectOutsideUnchanged();
}

TEST_F(CliSafety, ALinkAtATrackNameIsReplacedNeverFollowed) {
    fs::create_symlink("../outside/victim.txt", Out("src - 01.mp3"));
    Keep();
    const Ended run = RunTool({{"split", source, "--at", "0:02", "--dir", OutDir(), "--force"}}, dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(Out("src - 01.mp3")));
    Bytes whole = ReadFileBytes(Out("src - 01.mp3"));
    Append(whole, ReadFileBytes(Out("src - 02.mp3")));
    // Both tracks carry the tag; together they are the source's audio.
    EXPECT_EQ(whole.size(), fs::file_size(source) + 128);
    ExpectOutsideUnchanged();
}

TEST_F(CliSafety, AJoinDestinationGivenAsALinkIsWrittenThrough) {
    fs::create_symlink("../outside/victim.txt", Out("mix.mp3"));
    const Ended run = RunTool({{"join", "-f", "-o", Out("mix.mp3"), In("a.mp3"), In("b.mp3")}}, dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(Out("mix.mp3")));
    Bytes joined = ReadFileBytes(In("a.mp3"));
    Append(joined, ReadFileBytes(In("b.mp3")));
    EXPECT_EQ(ReadFileBytes(dir / "outside" / "victim.txt"), joined);
    EXPECT_EQ(Names(dir / "outside"), std::vector<std::string>{"victim.txt"});
}

// ---------------------------------------------------------- CUE export

TEST_F(CliSafety, ACueExportNeverTouchesAFileBesideIt) {
    // The source is named as the export's old temporary name would have been.
    const fs::path album = In("album.part");
    WriteFileBytes(album, SourceBytes());
    Keep();
    const Ended run = RunTool({{"cue", album, "--at", "0:02", "-o", Out("album")}}, dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(Text(ReadFileBytes(Out("album"))), "FILE \"album.part\" MP3"));
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"album"});
    ExpectOutsideUnchanged();
}

// A link to the kernel's own link of descriptor 1, as /dev/stdout is: written
// through to whatever standard output is, the link itself left alone. (Never
// /dev/stdout itself: a faulty build run as root would replace the system's.)
TEST_F(CliSafety, ACueSheetToStandardOutputLeavesTheDeviceLinkAlone) {
    fs::create_symlink("/proc/self/fd/1", Out("stdout"));
    Keep();
    for (const std::string& output : {std::string("-"), Out("stdout").string()}) {
        SCOPED_TRACE(output);
        const Ended run = RunTool({{"cue", source, "--at", "0:02", "-o", output}}, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "TRACK 02 AUDIO")) << run.out;
        EXPECT_TRUE(fs::is_symlink(Out("stdout")));
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"stdout"});
    }
    // With standard output a pipe, the link names no file at all.
    Launch toPipe{{"cue", source, "--at", "0:02", "-o", Out("stdout")}, Stdio::ClosedPipe};
    const Ended broken = RunTool(toPipe, dir.Path());
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(fs::is_symlink(Out("stdout")));
    ExpectOutsideUnchanged();
}

// ------------------------------------------------------ duplicate names

struct DuplicateCase {
    const char* name;
    std::vector<std::string> extra;  // "@" stands for the scratch folder
    const char* repeated;            // the name the message gives
};
void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class CliDuplicateNames : public CliSafety, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(CliDuplicateNames, AreRefusedBeforeAnyTrackIsWritten) {
    const std::string sheet =
        "FILE \"src.mp3\" MP3\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"Same\"\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"Same\"\r\n    INDEX 01 00:02:00\r\n"
        "  TRACK 03 AUDIO\r\n    TITLE \"Same\"\r\n    INDEX 01 00:04:00\r\n";
    WriteFileBytes(In("src.cue"), Bytes(sheet.begin(), sheet.end()));
    fs::create_directory(dir / "out" / "other");
    Keep();
    const auto outBefore = Tree(dir / "out");
    std::vector<std::string> args = {"split", source.string()};
    for (std::string arg : GetParam().extra) {
        if (const std::size_t at = arg.find('@'); at != std::string::npos) {
            arg.replace(at, 1, dir.Path().string());
        }
        args.push_back(arg);
    }
    const Ended run = RunTool({args}, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, GetParam().repeated)) << run.err;
    EXPECT_TRUE(Contains(run.err, "%track%")) << run.err;
    EXPECT_EQ(Tree(dir / "out"), outBefore);
    ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    CliSafety, CliDuplicateNames,
    ::testing::Values(
        DuplicateCase{"EmptyTemplate",
                      {"--dir", "@/out", "--at", "0:02", "--at", "0:04", "--template", ""},
                      "/out/.mp3"},
        DuplicateCase{"PlainTemplate", {"--dir", "@/out", "--at", "0:02", "--template", "piste"},
                      "/out/piste.mp3"},
        DuplicateCase{"FileFieldOnly", {"--at", "0:02", "--template", "%file%", "--dir", "@/out/other"},
                      "/out/other/src.mp3"},
        DuplicateCase{"EqualSegments",
                      {"--dir", "@/out", "--at", "0:02", "--equal", "--template", "%title%"},
                      "/out/.mp3"},
        DuplicateCase{"SameTitles",
                      {"--dir", "@/out", "--cue", "@/in/src.cue", "--template", "%title%"},
                      "/out/Same.mp3"}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) { return info.param.name; });

TEST_F(CliSafety, ATrackNamedAsTheSourceIsRefusedBeforeAnyWrite) {
    Keep();
    // %file% beside the source gives the source's own name for every track but
    // is already refused as two equal names; with one track it is the source.
    const Ended run =
        RunTool({{"split", source, "--at", "0:00", "--template", "%file%", "--force"}}, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, kCreationError)) << run.err;
    EXPECT_TRUE(Contains(run.err, source.string())) << run.err;
    ExpectOutsideUnchanged();
}

// ------------------------------------------------- signals mid-track

struct SignalCase {
    const char* name;
    int signal;
    bool exits130;  // else killed at once
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class CliSignalMidTrack : public CliSafety, public ::testing::WithParamInterface<SignalCase> {};

// The last track is 4 GiB of zeros; under a 256 MiB file-size limit a run that
// ignored the signal would fail (exit 1) instead of filling the disk.
TEST_P(CliSignalMidTrack, LeavesWholeTracksOnlyUnderFinalNames) {
    MakeLongSource(4);
    Keep();
    const std::uintmax_t sourceBytes = fs::file_size(source);
    Launch launch{{"split", source, "--at", "0:02", "--dir", OutDir()}};
    launch.fileSizeLimitBytes = rlim_t{256} << 20;
    Running running(launch, dir.Path());
    ASSERT_TRUE(running.WaitForErr("[002]")) << "track 2 never began";
    running.Signal(GetParam().signal);
    const Ended ended = running.Wait();

    if (GetParam().exits130) {
        EXPECT_EQ(ended.exitCode, 130) << ended.err;
        EXPECT_TRUE(Contains(ended.err, kStopped)) << ended.err;
        EXPECT_FALSE(Contains(ended.out, kCompleted));
        // The unfinished track is discarded, hidden file and all.
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"src - 01.mp3"});
    } else {
        EXPECT_EQ(ended.signal, GetParam().signal);
        // At most a hidden file, never a part of track 2 under its name.
        for (const std::string& name : Names(dir / "out")) {
            EXPECT_TRUE(name == "src - 01.mp3" || name.rfind(".src - 02.mp3.", 0) == 0) << name;
        }
    }
    // Track 1 is whole: 2 s of 128 kbps frames, up to the next header.
    const Bytes track1 = ReadFileBytes(Out("src - 01.mp3"));
    ASSERT_GE(track1.size(), 32'000u);
    ASSERT_LT(track1.size(), longHead.size());
    EXPECT_TRUE(std::equal(track1.begin(), track1.end(), longHead.begin()));
    EXPECT_EQ(fs::file_size(source), sourceBytes);
    ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(CliSafety, CliSignalMidTrack,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, true},
                                           SignalCase{"Terminate", SIGTERM, true},
                                           SignalCase{"HangUp", SIGHUP, true},
                                           SignalCase{"Kill", SIGKILL, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return info.param.name;
                         });

// A second stop signal while the first stop is under way (a second Ctrl-C, a
// SIGTERM from a service manager) ends the tool, but only after the hidden file
// of the unfinished track is gone. The tool is held stopped while both signals
// come, so that the second one surely finds the first one's stop unfinished.
struct TwoSignals {
    const char* name;
    int first;
    int second;
};
void PrintTo(const TwoSignals& c, std::ostream* os) { *os << c.name; }

class CliSecondSignal : public CliSafety, public ::testing::WithParamInterface<TwoSignals> {};

TEST_P(CliSecondSignal, LeavesNoHiddenFile) {
    MakeLongSource(4);
    Keep();
    Launch launch{{"split", source, "--at", "0:02", "--dir", OutDir()}};
    launch.fileSizeLimitBytes = rlim_t{256} << 20;
    Running running(launch, dir.Path());
    ASSERT_TRUE(running.WaitForErr("[002]")) << "track 2 never began";
    running.Signal(SIGSTOP);
    running.Signal(GetParam().first);
    running.Signal(GetParam().second);
    running.Signal(SIGCONT);
    const Ended ended = running.Wait();
    EXPECT_EQ(ended.exitCode, 130) << ended.err;
    EXPECT_FALSE(Contains(ended.out, kCompleted));
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"src - 01.mp3"});
    ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(CliSafety, CliSecondSignal,
                         ::testing::Values(TwoSignals{"InterruptThenTerminate", SIGINT, SIGTERM},
                                           TwoSignals{"TerminateThenInterrupt", SIGTERM, SIGINT},
                                           TwoSignals{"HangUpThenInterrupt", SIGHUP, SIGINT}),
                         [](const ::testing::TestParamInfo<TwoSignals>& info) {
                             return info.param.name;
                         });

TEST_F(CliSafety, AStoppedJoinLeavesThePreviousDestination) {
    // The last input is 4 GiB of zeros after a few frames.
    WriteFileBytes(In("long.mp3"), CbrStream(HeaderFields{}, 5));
    fs::resize_file(In("long.mp3"), std::uintmax_t{4} << 30);
    const Bytes previous = ReadFileBytes(In("b.mp3"));
    WriteFileBytes(Out("mix.mp3"), previous);
    Keep();
    Launch launch{{"join", "-f", "-o", Out("mix.mp3"), In("a.mp3"), In("long.mp3")}};
    launch.fileSizeLimitBytes = rlim_t{256} << 20;
    Running running(launch, dir.Path());
    ASSERT_TRUE(running.WaitForErr("[002]")) << running.Wait().err;
    running.Signal(SIGINT);
    const Ended ended = running.Wait();
    EXPECT_EQ(ended.exitCode, 130) << ended.err;
    EXPECT_TRUE(Contains(ended.err, "rien n'a été écrit")) << ended.err;
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ReadFileBytes(Out("mix.mp3")), previous);
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"mix.mp3"});
    ExpectOutsideUnchanged();
}

// ---------------------------------------------------------------- FIFOs

TEST_F(CliSafety, AFifoAsSourceOrInputIsRefusedAtOnce) {
    const fs::path fifo = In("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Keep();
    const std::vector<std::string> commands[] = {
        {"probe", fifo},
        {"split", fifo, "--at", "0:01", "--dir", OutDir()},
        {"join", "-o", Out("j.mp3"), In("a.mp3"), fifo},
        {"split", source, "--cue", fifo, "--dir", OutDir()},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const Ended run = Running({args}, dir.Path()).Wait(10);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, fifo.string())) << run.err;
    }
    EXPECT_TRUE(Names(dir / "out").empty());
    ExpectOutsideUnchanged();
}

// ------------------------------------------------------ standard output

TEST_F(CliSafety, StandardOutputThatCannotBeWrittenIsAFailure) {
    Keep();
    Launch full{{"probe", source, "--json"}, Stdio::Full};
    const Ended probe = RunTool(full, dir.Path());
    EXPECT_EQ(probe.exitCode, 1);
    EXPECT_TRUE(Contains(probe.err, "No space left on device")) << probe.err;

    Launch closed{{"split", source, "--at", "0:02", "--dir", OutDir()}, Stdio::ClosedPipe};
    const Ended split = RunTool(closed, dir.Path());
    EXPECT_TRUE(split.exited) << "killed by signal " << split.signal;
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_TRUE(Contains(split.err, "Broken pipe")) << split.err;
    // The tracks themselves were written whole.
    EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"src - 01.mp3", "src - 02.mp3"}));
    ExpectOutsideUnchanged();
}

TEST_F(CliSafety, AJoinToStandardOutputKeepsItsMessagesOnStderr) {
    const Ended run = RunTool({{"join", "-o", "-", In("a.mp3"), In("b.mp3")}}, dir.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Bytes joined = ReadFileBytes(In("a.mp3"));
    Append(joined, ReadFileBytes(In("b.mp3")));
    EXPECT_EQ(run.out, Text(joined));
    EXPECT_TRUE(Contains(run.err, kJoined)) << run.err;
}

// ------------------------------------------------------ one JSON document

// Every command given --json prints exactly one JSON document on stdout,
// however it ends: its report, or an object with the outcome, the message and
// the file at fault. "@" stands for the scratch folder.
struct JsonEnding {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* outcome;       // nullptr: a dry run's plan, a JSON array
    const char* file;          // the "file" of a refusal, "@" for the folder; nullptr: null or none
    const char* stopAfter;     // a stderr marker after which Ctrl-C is sent; "" at once
    bool needsDecoder = false;
};
void PrintTo(const JsonEnding& c, std::ostream* os) { *os << c.name; }

class CliJsonEnding : public CliSafety, public ::testing::WithParamInterface<JsonEnding> {
protected:
    std::string At(std::string text) const {
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
            text.replace(at, 1, dir.Path().string());
            at += dir.Path().string().size();
        }
        return text;
    }
};

TEST_P(CliJsonEnding, PrintsExactlyOneDocument) {
    const JsonEnding& c = GetParam();
    if (c.needsDecoder && !COUPILO_HAS_DECODER) {
        GTEST_SKIP() << "a build without a decoder";
    }
    WriteFileBytes(In("text.mp3"), Bytes(3000, 'a'));
    WriteFileBytes(In("rate48.mp3"), CbrStream(HeaderFields{.samplingIndex = 1}, 20));
    if (c.stopAfter != nullptr) {
        MakeLongSource(1);  // the split, the join and the search take long enough to stop
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(At(arg));
    }
    Launch launch{args};
    launch.fileSizeLimitBytes = rlim_t{256} << 20;
    Running running(launch, dir.Path());
    if (c.stopAfter != nullptr) {
        if (*c.stopAfter != '\0') {
            ASSERT_TRUE(running.WaitForErr(c.stopAfter)) << running.Wait().err;
        } else {
            ASSERT_TRUE(running.WaitForInterruptHandler()) << running.Wait().err;
        }
        running.Signal(SIGINT);
    }
    const Ended ended = running.Wait();
    EXPECT_EQ(ended.exitCode, c.exitCode) << ended.err;
    const std::optional<JsonValue> json = JsonValue::Parse(ended.out);
    ASSERT_TRUE(json) << "not one JSON document: " << ended.out;
    if (c.outcome == nullptr) {
        EXPECT_EQ(json->kind(), JsonValue::Kind::Array) << ended.out;
        return;
    }
    ASSERT_EQ(json->kind(), JsonValue::Kind::Object) << ended.out;
    EXPECT_EQ((*json)["outcome"].String(), c.outcome) << ended.out;
    if (std::string(c.outcome) == "completed") {
        return;
    }
    // The message is what was said on stderr (probe --json says nothing
    // there); the file is the one at fault, named on stderr too.
    const std::string message = (*json)["message"].String();
    EXPECT_FALSE(message.empty()) << ended.out;
    EXPECT_TRUE(ended.err.empty() || Contains(ended.err, message)) << ended.err;
    if (c.file != nullptr) {
        EXPECT_EQ((*json)["file"].String(), At(c.file)) << ended.out;
        EXPECT_TRUE(ended.err.empty() || Contains(ended.err, At(c.file))) << ended.err;
    } else {
        EXPECT_TRUE((*json)["file"].IsNull()) << ended.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CliSafety, CliJsonEnding,
    ::testing::Values(
        JsonEnding{"ProbeDone", {"probe", "@/in/src.mp3", "--json"}, 0, "completed", nullptr, nullptr},
        JsonEnding{"ProbeRefused", {"probe", "@/in/text.mp3", "--json"}, 1, "refused", "@/in/text.mp3", nullptr},
        JsonEnding{"ProbeMissing", {"probe", "@/in/none.mp3", "--json"}, 1, "refused", "@/in/none.mp3", nullptr},
        JsonEnding{"ProbeBadUsage", {"probe", "--json", "@/in/src.mp3", "@/in/src.mp3"}, 2, "bad-usage", nullptr,
                   nullptr},
        JsonEnding{"SplitDone", {"split", "@/in/src.mp3", "--at", "1", "--dir", "@/out", "--json"}, 0, "completed",
                   nullptr, nullptr},
        JsonEnding{"SplitDoneQuiet", {"split", "@/in/src.mp3", "--at", "1", "--dir", "@/out", "--json", "-q"}, 0,
                   "completed", nullptr, nullptr},
        JsonEnding{"SplitPlanQuiet", {"split", "@/in/src.mp3", "--at", "1", "--dry-run", "--json", "-q"}, 0, nullptr,
                   nullptr, nullptr},
        JsonEnding{"SplitRefused", {"split", "@/in/text.mp3", "--at", "1", "--json"}, 1, "refused",
                   "@/in/text.mp3", nullptr},
        JsonEnding{"SplitRefusedQuiet", {"split", "@/in/text.mp3", "--at", "1", "--json", "-q"}, 1, "refused",
                   "@/in/text.mp3", nullptr},
        JsonEnding{"SplitExists", {"split", "@/in/src.mp3", "--parts", "1", "--dir", "@/in", "--template", "a", "--json"},
                   1, "refused", "@/in/a.mp3", nullptr},
        JsonEnding{"SplitBadTime", {"split", "@/in/src.mp3", "--at", "1:60", "--json"}, 2, "bad-usage", nullptr,
                   nullptr},
        JsonEnding{"SplitBadOption", {"split", "@/in/src.mp3", "--json", "--bogus"}, 2, "bad-usage", nullptr,
                   nullptr},
        JsonEnding{"SplitStopped", {"split", "@/in/src.mp3", "--at", "0:02", "--dir", "@/out", "--json"}, 130,
                   "stopped", nullptr, "[002]"},
        JsonEnding{"JoinDone", {"join", "-o", "@/out/j.mp3", "@/in/a.mp3", "@/in/b.mp3", "--json"}, 0, "completed",
                   nullptr, nullptr},
        JsonEnding{"JoinDoneQuiet", {"join", "-q", "-o", "@/out/j.mp3", "@/in/a.mp3", "@/in/b.mp3", "--json"}, 0,
                   "completed", nullptr, nullptr},
        JsonEnding{"JoinMixed", {"join", "-o", "@/out/j.mp3", "@/in/a.mp3", "@/in/rate48.mp3", "--json", "-q"}, 1,
                   "refused", "@/in/rate48.mp3", nullptr},
        JsonEnding{"JoinExists", {"join", "-o", "@/in/b.mp3", "@/in/a.mp3", "@/in/src.mp3", "--json"}, 1, "refused",
                   "@/in/b.mp3", nullptr},
        JsonEnding{"JoinOneInput", {"join", "-o", "@/out/j.mp3", "@/in/a.mp3", "--json"}, 2, "bad-usage", nullptr,
                   nullptr},
        JsonEnding{"JoinToStandardOutput", {"join", "-o", "-", "@/in/a.mp3", "@/in/b.mp3", "--json"}, 2,
                   "bad-usage", nullptr, nullptr},
        JsonEnding{"JoinStopped", {"join", "-o", "@/out/j.mp3", "@/in/a.mp3", "@/in/src.mp3", "--json"}, 130,
                   "stopped", nullptr, "[002]"},
        JsonEnding{"SilencesDone", {"silences", "@/in/a.mp3", "--json"}, 0, "completed", nullptr, nullptr, true},
        JsonEnding{"SilencesRefused", {"silences", "@/in/text.mp3", "--json"}, 1, "refused", "@/in/text.mp3",
                   nullptr, true},
        JsonEnding{"SilencesBadUsage", {"silences", "@/in/a.mp3", "--json", "--threshold", "5"}, 2, "bad-usage",
                   nullptr, nullptr},
        JsonEnding{"SilencesStopped", {"silences", "@/in/src.mp3", "--json"}, 130, "stopped", nullptr, "", true}),
    [](const ::testing::TestParamInfo<JsonEnding>& info) { return info.param.name; });

// /dev/stdout and its kind name standard output itself: the join writes there as
// with "-o -", nothing but audio, and a ">>" redirection is appended to.
TEST_F(CliSafety, StandardOutputByAnyOfItsNamesIsWrittenAsDashO) {
    const Ended dash = RunTool({{"join", "-o", "-", In("a.mp3"), In("b.mp3")}}, dir.Path());
    ASSERT_EQ(dash.exitCode, 0) << dash.err;
    ASSERT_FALSE(dash.out.empty());
    fs::create_symlink("/dev/stdout", Out("stdout-link"));
    Keep();
    const fs::path redirected = Out("redirected.mp3");
    for (const std::string& name :
         {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"),
          Out("stdout-link").string()}) {
        SCOPED_TRACE(name);
        WriteFileBytes(redirected, Bytes{'o', 'l', 'd'});
        Launch launch{{"join", "-o", name, In("a.mp3"), In("b.mp3")}};
        launch.appendTo = redirected;
        const Ended run = RunTool(launch, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.out == "old" + dash.out) << "no path line, nothing emptied";
        EXPECT_TRUE(Contains(run.err, kJoined)) << run.err;
        EXPECT_TRUE(fs::is_symlink(Out("stdout-link")));
        EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"redirected.mp3", "stdout-link"}));
    }
    ExpectOutsideUnchanged();
}

// An output that is an input by identity, whatever its name: standard output
// redirected into an input (the stream, or the path line of a join to a file),
// a destination that is an input through a link or a hard link, a track that
// is the source through a linked folder. Refused before anything is written.
struct SameFileCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    const char* stdoutInto;         // the file standard output is appended to, or ""
    const char* says;
    const char* names;              // the file the refusal names
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class CliSameFile : public CliSafety, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(CliSameFile, IsRefusedBeforeAnyWrite) {
    fs::create_hard_link(In("b.mp3"), In("hard-b.mp3"));
    fs::create_symlink("a.mp3", In("link-a.mp3"));
    fs::create_directory_symlink(dir / "in", dir / "in-link");
    Keep();
    std::vector<std::string> args;
    for (std::string arg : GetParam().args) {
        if (const std::size_t at = arg.find('@'); at != std::string::npos) {
            arg.replace(at, 1, dir.Path().string());
        }
        args.push_back(arg);
    }
    Launch launch{args};
    if (*GetParam().stdoutInto != '\0') {
        launch.appendTo = dir / GetParam().stdoutInto;
    }
    const Ended run = RunTool(launch, dir.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, GetParam().says)) << run.err;
    EXPECT_TRUE(Contains(run.err, GetParam().names)) << run.err;
    EXPECT_TRUE(Names(dir / "out").empty());
    ExpectOutsideUnchanged();  // the redirected input too, byte for byte
}

INSTANTIATE_TEST_SUITE_P(
    CliSafety, CliSameFile,
    ::testing::Values(
        SameFileCase{"StreamIntoAnInput", {"join", "-o", "-", "@/in/a.mp3", "@/in/b.mp3"},
                     "in/a.mp3", "La sortie standard est aussi un des morceaux", "/in/a.mp3"},
        SameFileCase{"StreamIntoAnInputThroughALink",
                     {"join", "-o", "-", "@/in/link-a.mp3", "@/in/b.mp3"}, "in/a.mp3",
                     "La sortie standard est aussi un des morceaux", "/in/link-a.mp3"},
        SameFileCase{"PathLineIntoAHardLinkedInput",
                     {"join", "-o", "@/out/j.mp3", "@/in/a.mp3", "@/in/hard-b.mp3"}, "in/b.mp3",
                     "La sortie standard est aussi un des morceaux", "/in/hard-b.mp3"},
        SameFileCase{"DestinationIsAnInputThroughALink",
                     {"join", "-f", "-o", "@/in/link-a.mp3", "@/in/a.mp3", "@/in/b.mp3"}, "",
                     "Le fichier de destination est aussi un des morceaux", "/in/a.mp3"},
        SameFileCase{"DestinationIsAHardLinkOfAnInput",
                     {"join", "-f", "-o", "@/in/hard-b.mp3", "@/in/a.mp3", "@/in/b.mp3"}, "",
                     "Le fichier de destination est aussi un des morceaux", "/in/b.mp3"},
        SameFileCase{"ReportIntoTheSplitSource",
                     {"split", "@/in/src.mp3", "--at", "0:02", "--dir", "@/out"}, "in/src.mp3",
                     "La sortie standard est le fichier source", "/in/src.mp3"},
        SameFileCase{"TrackIsTheSourceThroughALinkedFolder",
                     {"split", "@/in/src.mp3", "--at", "0:00", "--template", "%file%", "--dir",
                      "@/in-link", "--force"},
                     "", kCreationError, "src.mp3"}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return info.param.name; });

// A stream asked for on a standard output that is closed, or that stops being
// read: a failure, said in one line about standard output, never about the
// input being copied.
TEST_F(CliSafety, AStreamToAClosedOrBrokenStandardOutputFails) {
    struct Case {
        Stdio out;
        const char* destination;
        const char* says;
    };
    const Case cases[] = {
        {Stdio::Closed, "-", "La sortie standard est fermée"},
        {Stdio::Closed, "/dev/stdout", "La sortie standard est fermée"},
        {Stdio::ClosedPipe, "-", "La sortie standard n'a pas pu être écrite : Broken pipe ."},
        {Stdio::ClosedPipe, "/dev/stdout", "La sortie standard n'a pas pu être écrite : Broken pipe ."},
    };
    Keep();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " " + c.says);
        Launch launch{{"join", "-o", c.destination, In("a.mp3"), In("b.mp3")}, c.out};
        const Ended run = RunTool(launch, dir.Path());
        EXPECT_TRUE(run.exited) << "killed by signal " << run.signal;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_FALSE(Contains(run.err, "Fichier :")) << run.err;
        EXPECT_FALSE(Contains(run.err, "b.mp3")) << run.err;
        EXPECT_FALSE(Contains(run.err, kJoined)) << run.err;
    }
    ExpectOutsideUnchanged();
}

// A FIFO (that nobody reads) or a device as the destination is refused at
// once: a run writing there would hang, or put bytes nowhere under a success.
TEST_F(CliSafety, AFifoOrDeviceAsDestinationIsRefusedAtOnce) {
    const fs::path fifo = Out("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Keep();
    const std::vector<std::string> commands[] = {
        {"join", "-o", fifo, In("a.mp3"), In("b.mp3")},
        {"join", "-f", "-o", fifo, In("a.mp3"), In("b.mp3")},
        {"join", "-o", "/dev/full", In("a.mp3"), In("b.mp3")},
        {"cue", source, "--at", "0:01", "-o", fifo},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[2] + " " + args[3]);
        const Ended run = Running({args}, dir.Path()).Wait(10);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "n'est pas un fichier ordinaire")) << run.err;
        EXPECT_TRUE(Contains(run.err, args[0] == "cue" ? fifo.string() : args[args.size() - 3]))
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"pipe.mp3"});
    ExpectOutsideUnchanged();
}

}  // namespace
}  // namespace coupilo::test
