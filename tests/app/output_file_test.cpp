/*
 * Checks how an output file is staged under a hidden name and takes its final name at Commit, on a
 * real scratch folder. Tests that write get an OutputFile from CreateReady, fill it through
 * WriteAll, then commit, discard or drop it. They compare file contents and the folder's full name
 * list afterwards, so a leftover staged file fails a test as surely as wrong bytes do.
 * OutputName::Made and OutputName::Given are set against each other wherever links, devices and
 * folders make them differ. The last tests cover CheckOutputName, which answers without creating
 * an output, and the form of staged names.
 */
#include "app/output_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <set>
#include <string>
#include <thread>

#include "support/posix_only.h"
#include "support/scratch_dir.h"

namespace coupilo::app {
namespace {

using test::Bytes;
using test::ScratchDir;
namespace fs = std::filesystem;

// The two contents differ in length and in bytes, so one comparison tells which write reached a
// file.
const Bytes kOld{'o', 'l', 'd'};
const Bytes kNew{'n', 'e', 'w', '!'};

// The names in `folder`, hidden ones included.
std::set<std::string> Names(const fs::path& folder) {
    // Directory iteration has no fixed order; a set makes the result comparable with a literal
    // list of names.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Hands the file over by move, so the caller's variable owns the output and its scope decides when
// it is destroyed. The status is checked with EXPECT because a gtest ASSERT can stand only in a
// function returning void.
OutputFile CreateReady(const fs::path& path, OutputName name,
                       OutputReplace replace = OutputReplace::Replace) {
    OutputCreation creation = OutputFile::Create(path, name, replace);
    EXPECT_EQ(creation.status, OutputStatus::Ready) << path << ": " << creation.error.message();
    return std::move(*creation.file);
}

bool WriteAll(OutputFile& out, const Bytes& bytes) {
    return out.Stream().Write(bytes.data(), bytes.size());
}

TEST(OutputFile, TheFinalNameChangesOnlyAtCommit) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over a user's file" : "new name");
        ScratchDir dir;
        const fs::path final = dir / "track.mp3";
        if (existed) {
            // The mode 0640 set below differs from the 0600 or 0644 a new file commonly gets, so
            // finding it after Commit shows it came from the replaced file.
            test::WriteFileBytes(final, kOld);
#ifndef _WIN32
            ::chmod(final.c_str(), 0640);
#endif
        }
        OutputFile out = CreateReady(final, OutputName::Made);
        ASSERT_FALSE(out.IsDirect());
        // Being in the same folder keeps the staged and final names on one file system, which a
        // plain rename from one to the other needs.
        EXPECT_EQ(out.StagedPath().parent_path(), dir.Path());
        const std::string staged = out.StagedPath().filename().string();
        // rfind with position 0 can match only at the start, so this is a prefix test: a dot, the
        // whole final name, then a dot before the random part.
        EXPECT_EQ(staged.rfind(".track.mp3.", 0), 0u) << staged;
        EXPECT_TRUE(staged.ends_with(".part")) << staged;
        ASSERT_TRUE(WriteAll(out, kNew));
        // A missing file reads as empty bytes here, which an empty file would do too; the next
        // check tells the two apart.
        EXPECT_EQ(test::ReadFileBytes(final), existed ? kOld : Bytes{});
        EXPECT_EQ(fs::exists(final), existed);

        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(test::ReadFileBytes(final), kNew);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"track.mp3"});
#ifndef _WIN32  // POSIX permission bits
        if (existed) {  // the replacing file keeps the user's permissions
            struct stat info {};
            ASSERT_EQ(::stat(final.c_str(), &info), 0);
            // The mask drops the file type bits that st_mode also carries.
            EXPECT_EQ(info.st_mode & 0777, 0640u);
        }
#endif
    }
}

TEST(OutputFile, DiscardAndDestructionLeaveTheFinalNameAsItWas) {
    for (const bool explicitDiscard : {false, true}) {
        ScratchDir dir;
        const fs::path final = dir / "mix.mp3";
        test::WriteFileBytes(final, kOld);
        {
            // The inner scope destroys the output before the folder is checked. Without an
            // explicit Discard, the destructor alone has to remove the staged file.
            OutputFile out = CreateReady(final, OutputName::Given);
            ASSERT_TRUE(WriteAll(out, kNew));
            if (explicitDiscard) {
                out.Discard();
                EXPECT_FALSE(out.Commit());  // a discarded output cannot come back
            }
        }
        EXPECT_EQ(test::ReadFileBytes(final), kOld);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"mix.mp3"});
    }
}

TEST(OutputFile, AMadeNameReplacesALinkAndAGivenNameWritesThroughIt) {
    COUPILO_POSIX_ONLY(test::kNoSymbolicLinks);
    ScratchDir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "outside");
    const fs::path victim = dir / "outside" / "victim.txt";
    test::WriteFileBytes(victim, kOld);

    // A track's name: the link goes, its target outside the folder stays.
    const fs::path track = dir / "out" / "src - 01.mp3";
    // A relative link target is resolved from the link's own folder, so this leads from "out" to
    // the victim in "outside".
    fs::create_symlink("../outside/victim.txt", track);
    OutputFile made = CreateReady(track, OutputName::Made);
    // A made name is kept as it stands, not resolved, which is why Commit replaces the link
    // itself.
    EXPECT_EQ(made.FinalPath(), track);
    ASSERT_TRUE(WriteAll(made, kNew));
    ASSERT_TRUE(made.Commit());
    EXPECT_FALSE(fs::is_symlink(track));
    EXPECT_EQ(test::ReadFileBytes(track), kNew);
    EXPECT_EQ(test::ReadFileBytes(victim), kOld);
    EXPECT_EQ(Names(dir / "outside"), std::set<std::string>{"victim.txt"});

    // A destination the user named: staged beside the target, the link stays.
    const fs::path given = dir / "out" / "joined.mp3";
    // The victim still holds the old bytes at this point, so finding the new ones later proves
    // that this second output wrote them.
    fs::create_symlink("../outside/victim.txt", given);
    OutputFile through = CreateReady(given, OutputName::Given);
    // The expected path is made canonical because the scratch folder may itself be reached through
    // a link.
    EXPECT_EQ(through.FinalPath(), fs::canonical(victim));
    EXPECT_EQ(through.StagedPath().parent_path(), fs::canonical(dir / "outside"));
    ASSERT_TRUE(WriteAll(through, kNew));
    ASSERT_TRUE(through.Commit());
    EXPECT_TRUE(fs::is_symlink(given));
    EXPECT_EQ(test::ReadFileBytes(victim), kNew);

    // A dangling link given by the user names the file to create, through a
    // chain of links and a relative target.
    fs::create_symlink("hop", dir / "out" / "dangling.mp3");
    // The chain is dangling.mp3, then hop, then ../outside/new.mp3, which does not exist yet. Each
    // step has to be resolved from the folder of the link that holds it.
    fs::create_symlink("../outside/new.mp3", dir / "out" / "hop");
    OutputFile created = CreateReady(dir / "out" / "dangling.mp3", OutputName::Given);
    ASSERT_TRUE(WriteAll(created, kNew));
    ASSERT_TRUE(created.Commit());
    EXPECT_EQ(test::ReadFileBytes(dir / "outside" / "new.mp3"), kNew);
    EXPECT_TRUE(fs::is_symlink(dir / "out" / "dangling.mp3"));
}

#ifndef _WIN32  // POSIX-only: FIFOs, /dev and /proc/self/fd
TEST(OutputFile, AGivenDeviceOrFifoIsWrittenDirectly) {
    OutputFile null = CreateReady("/dev/null", OutputName::Given);
    EXPECT_TRUE(null.IsDirect());
    ASSERT_TRUE(WriteAll(null, kNew));
    EXPECT_TRUE(null.Commit());
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    // Had a staged file been renamed over the device, a regular file would stand here instead.
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    ScratchDir dir;
    const fs::path fifo = dir / "pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is opened first and without blocking: a FIFO opened for writing with no reader
    // would wait, or fail if opened non-blocking. O_NONBLOCK lets this open return although no
    // writer exists yet.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        OutputFile out = CreateReady(fifo, OutputName::Given);
        EXPECT_TRUE(out.IsDirect());
        ASSERT_TRUE(WriteAll(out, kNew));
        EXPECT_TRUE(out.Commit());
    }
    // The buffer is larger than the four bytes written, so extra bytes would show up in the
    // comparison.
    Bytes got(16);
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    // A failed read gives -1, which becomes an empty result and fails the comparison rather than
    // turning into a huge size.
    got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    EXPECT_EQ(got, kNew);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"pipe.mp3"});

    // A link to an open descriptor (as /dev/stdout is) writes what the
    // descriptor is, even a regular file, and never replaces a name.
    const int shellOutput = ::open((dir / "redirected.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(shellOutput, 0);
    fs::create_symlink("/proc/self/fd/" + std::to_string(shellOutput), dir / "stdout");
    // A plain link to an existing file answers Exists, as the "Link" case further down shows. A
    // link to an open descriptor is Ready although a regular file is behind it.
    EXPECT_EQ(CheckOutputName(dir / "stdout", OutputName::Given), OutputStatus::Ready);
    {
        OutputFile out = CreateReady(dir / "stdout", OutputName::Given);
        EXPECT_TRUE(out.IsDirect());
        ASSERT_TRUE(WriteAll(out, kNew));
        EXPECT_TRUE(out.Commit());
    }
    ::close(shellOutput);
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
    EXPECT_EQ(test::ReadFileBytes(dir / "redirected.txt"), kNew);
}
#endif

TEST(OutputFile, KeepExistingNeverReplacesAFile) {
    ScratchDir dir;
    const fs::path final = dir / "a.mp3";
    test::WriteFileBytes(final, kOld);
    OutputCreation refused = OutputFile::Create(final, OutputName::Made, OutputReplace::KeepExisting);
    EXPECT_EQ(refused.status, OutputStatus::Exists);
    EXPECT_FALSE(refused.file);

    // A file that appears between creation and commit is kept too.
    const fs::path later = dir / "b.mp3";
    OutputFile out = CreateReady(later, OutputName::Made, OutputReplace::KeepExisting);
    ASSERT_TRUE(WriteAll(out, kNew));
    // The name was free when the output was created, so Create could not refuse it; Commit has to
    // notice the file itself.
    test::WriteFileBytes(later, kOld);
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.Error(), std::errc::file_exists);
    EXPECT_EQ(test::ReadFileBytes(later), kOld);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"a.mp3", "b.mp3"}));
}

TEST(OutputFile, RefusesAFolderAndSaysWhyItCannotCreate) {
    ScratchDir dir;
    fs::create_directory(dir / "folder.mp3");
    for (const OutputName name : {OutputName::Made, OutputName::Given}) {
        EXPECT_EQ(OutputFile::Create(dir / "folder.mp3", name).status, OutputStatus::IsFolder);
        const OutputCreation missing = OutputFile::Create(dir / "nowhere" / "x.mp3", name);
        EXPECT_EQ(missing.status, OutputStatus::CannotCreate);
        EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
    }
    // Neither refusal may leave a trace: no staged file, and no "nowhere" folder made on the way.
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"folder.mp3"});
}

TEST(OutputFile, AHiddenFileTakenAwayIsNoOutput) {
    COUPILO_POSIX_ONLY(test::kOpenFileKeepsItsName);
    ScratchDir dir;
    const fs::path final = dir / "t.mp3";
    test::WriteFileBytes(final, kOld);
    OutputFile out = CreateReady(final, OutputName::Made);
    ASSERT_TRUE(WriteAll(out, kNew));
    // The open stream still refers to the file's data, but no name leads to it any more, so Commit
    // has nothing to put in place and must leave the old file alone.
    fs::remove(out.StagedPath());
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(test::ReadFileBytes(final), kOld);
}

// The folder renamed (by the user, by a sync tool) while the output is written:
// the output fails, and its hidden file goes from the folder wherever it now is.
// The last case is what a second stop signal does before the program ends.
TEST(OutputFile, AFolderRenamedWhileWritingKeepsNoHiddenFile) {
    COUPILO_POSIX_ONLY(test::kOpenFileKeepsItsFolder);
    enum class End { Commit, Discard, Destruction, SignalCleanUp };
    for (const End end : {End::Commit, End::Discard, End::Destruction, End::SignalCleanUp}) {
        SCOPED_TRACE(static_cast<int>(end));
        ScratchDir dir;
        fs::create_directory(dir / "album");
        test::WriteFileBytes(dir / "album" / "t.mp3", kOld);
        OutputFile kept = CreateReady(dir / "album" / "kept.mp3", OutputName::Made);
        ASSERT_TRUE(WriteAll(kept, kNew) && kept.Commit());  // whole: no clean-up touches it
        const std::set<std::string> names{"kept.mp3", "t.mp3"};
        {
            OutputFile out = CreateReady(dir / "album" / "t.mp3", OutputName::Made);
            ASSERT_TRUE(WriteAll(out, kNew));
            // From here the path under "album" no longer leads to the staged file, while the open
            // stream still does; the write that follows must therefore succeed.
            fs::rename(dir / "album", dir / "moved");
            ASSERT_TRUE(WriteAll(out, kNew));
            switch (end) {
            case End::Commit: EXPECT_FALSE(out.Commit()); break;
            case End::Discard: out.Discard(); break;
            case End::Destruction: break;
            case End::SignalCleanUp:
                // The names are checked while the output is still alive; after the scope ends, its
                // destructor could hide a clean-up that did nothing.
                RemoveStagedOutputsNow();
                EXPECT_EQ(Names(dir / "moved"), names);
                break;
            }
        }
        EXPECT_EQ(Names(dir / "moved"), names);
        EXPECT_EQ(test::ReadFileBytes(dir / "moved" / "kept.mp3"), kNew);
        EXPECT_EQ(test::ReadFileBytes(dir / "moved" / "t.mp3"), kOld);
        // Ending the output must not recreate the folder under its old name.
        EXPECT_FALSE(fs::exists(dir / "album"));
    }
}

TEST(OutputFile, TwoWritersOfOneNameLeaveOneWholeFile) {
    ScratchDir dir;
    const fs::path final = dir / "same.mp3";
    // Different lengths and letters make a mixture of the two writers equal to neither content.
    const Bytes first(1 << 20, 'a');
    const Bytes second(1 << 19, 'b');
    auto write = [&](const Bytes& bytes) {
        // Both writers may replace, so both commits succeed and the later one decides the content.
        OutputFile out = CreateReady(final, OutputName::Made);
        EXPECT_TRUE(WriteAll(out, bytes));
        EXPECT_TRUE(out.Commit());
    };
    std::thread one(write, first);
    std::thread two(write, second);
    one.join();
    two.join();
    const Bytes got = test::ReadFileBytes(final);
    EXPECT_TRUE(got == first || got == second);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"same.mp3"});
}

struct CheckCase {
    // Becomes the last part of the gtest name, so it must be unique among the cases and made of
    // letters and digits.
    const char* name;
    const char* setUp;  // what stands at "x.mp3": "", "file", "link", "dangling", "folder"
    OutputStatus made;
    OutputStatus given;
};
class OutputNameCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(OutputNameCheck, SaysWhatAnOutputWouldMeet) {
    ScratchDir dir;
    const std::string setUp = GetParam().setUp;
    const fs::path at = dir / "x.mp3";
    if (setUp == "link" || setUp == "dangling") {
        COUPILO_POSIX_ONLY(test::kNoSymbolicLinks);
    }
    // Written for every case; only "link" points to it, while "dangling" points to a name that is
    // not created.
    test::WriteFileBytes(dir / "target", kOld);
    if (setUp == "file") {
        test::WriteFileBytes(at, kOld);
    } else if (setUp == "link") {
        fs::create_symlink("target", at);
    } else if (setUp == "dangling") {
        fs::create_symlink("missing", at);
    } else if (setUp == "folder") {
        fs::create_directory(at);
    }
    // Both calls look at the same folder, so the first must leave it unchanged for the second to
    // be right.
    EXPECT_EQ(CheckOutputName(at, OutputName::Made), GetParam().made);
    EXPECT_EQ(CheckOutputName(at, OutputName::Given), GetParam().given);
}

// Only the dangling link tells the two kinds apart: for a made name the link itself already takes
// the place, for a given name the file it points to is still free to create.
INSTANTIATE_TEST_SUITE_P(
    OutputFile, OutputNameCheck,
    ::testing::Values(CheckCase{"Nothing", "", OutputStatus::Ready, OutputStatus::Ready},
                      CheckCase{"File", "file", OutputStatus::Exists, OutputStatus::Exists},
                      CheckCase{"Link", "link", OutputStatus::Exists, OutputStatus::Exists},
                      CheckCase{"Dangling", "dangling", OutputStatus::Exists, OutputStatus::Ready},
                      CheckCase{"Folder", "folder", OutputStatus::IsFolder, OutputStatus::IsFolder}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(OutputFile, StagedNamesAreHiddenUniqueAndFitOneFileName) {
    EXPECT_EQ(StagedNameFor("/music/out/a b.mp3", "0123456789ab"),
              fs::path("/music/out/.a b.mp3.0123456789ab.part"));
    EXPECT_EQ(StagedNameFor("album.part", "0123456789ab"), fs::path(".album.part.0123456789ab.part"));
    // A 255-byte name of two-byte characters is cut on a character boundary.
    std::string longName;
    // Stops at 254 bytes, 127 characters of two bytes each, since one more would make 256. With 19
    // bytes of staging around it the name would reach 273, so it has to be cut.
    while (longName.size() + 2 <= 255) {
        longName += "\xc3\xa9";  // é
    }
    const std::string staged = StagedNameFor(longName, "0123456789ab").filename().string();
    EXPECT_LE(staged.size(), 255u);
    // The 19 bytes are the leading dot, the dot before the suffix, its 12 digits and the 5 of
    // ".part". What remains must be even, or a two-byte character was split; at most 236 bytes
    // fit, or 118 characters.
    EXPECT_EQ((staged.size() - 19) % 2, 0u) << staged;
    EXPECT_TRUE(staged.ends_with(".0123456789ab.part"));

    std::set<std::string> suffixes;
    for (int i = 0; i < 100; ++i) {
        const std::string suffix = RandomStagingSuffix();
        EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(suffix.size(), 12u);
        suffixes.insert(suffix);
    }
    // Twelve hexadecimal digits give 2^48 values, so a repeat among 100 evenly drawn suffixes is
    // practically excluded.
    EXPECT_EQ(suffixes.size(), 100u);
}

}  // namespace
}  // namespace coupilo::app
