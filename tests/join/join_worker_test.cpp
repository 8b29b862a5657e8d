#include "join/join_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/file.h"
#include "join/join_messages.h"
#include "mp3/frame_header.h"
#include "mp3/info_frame.h"
#include "mp3/stream_analysis.h"
#include "split/split_worker.h"
#include "support/fake_page.h"
#include "support/file_faults.h"
#include "support/mp3_builder.h"
#include "support/posix_only.h"
#include "support/scratch_dir.h"

namespace coupilo::join {
namespace {

namespace fs = std::filesystem;
using app::MessageIcon;
using app::RunOutcome;
using test::Bytes;
using test::FakePage;
using test::ShownMessage;

// Bytes 1 to 250 in a pattern of its own per seed: no frame sync, no "ID3" or
// "TAG" at the start, and a byte out of place shows.
Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * (seed * 2 + 1) + seed) % 250 + 1);
    }
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes Trailer(const char* start = "TAG") {
    Bytes tag(128, 0x20);
    std::copy_n(start, 3, tag.begin());
    return tag;
}

// An ID3v2.3 tag of 10 + bodyBytes bytes (+ a 10-byte footer when flagged).
Bytes Id3v2Tag(std::size_t bodyBytes, bool footer = false) {
    Bytes tag = {'I', 'D', '3', 3, 0, static_cast<std::uint8_t>(footer ? 0x10 : 0),
                 static_cast<std::uint8_t>((bodyBytes >> 21) & 0x7F),
                 static_cast<std::uint8_t>((bodyBytes >> 14) & 0x7F),
                 static_cast<std::uint8_t>((bodyBytes >> 7) & 0x7F),
                 static_cast<std::uint8_t>(bodyBytes & 0x7F)};
    tag.resize(10 + bodyBytes, 0);
    if (footer) {
        const Bytes foot = {'3', 'D', 'I', 3, 0, 0x10, tag[6], tag[7], tag[8], tag[9]};
        tag.insert(tag.end(), foot.begin(), foot.end());
    }
    return tag;
}

// A 417-byte MPEG-1 Layer III 128 kbps frame (44.1 kHz, stereo) whose side
// information is followed by `marker` ("Info", "Xing" or none).
Bytes HeaderFrame(const char* marker, std::uint8_t bitRateByte = 0x90) {
    Bytes frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = bitRateByte;
    if (marker != nullptr) {
        std::copy_n(marker, 4, frame.begin() + 36);
    }
    return frame;
}

// Audio frames at 128 kbps, 417 bytes each (or at the rate of `bitRateByte`,
// each as long as its header says).
Bytes Frames(std::size_t count, std::uint8_t bitRateByte = 0x90) {
    const std::uint32_t header = 0xFFFB0000u | (std::uint32_t{bitRateByte} << 8);
    const std::size_t length = mp3::LayerIIIFrameBytes(header).value_or(417);
    Bytes frames;
    for (std::size_t i = 0; i < count; ++i) {
        Bytes frame = Pattern(length, static_cast<unsigned>(i));
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = bitRateByte;
        frame[3] = 0x00;
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

class JoinWorkerTest : public ::testing::Test {
protected:
    JoinWorkerTest() : page(kJoinIdleCaption) { request.destination = destination; }
    ~JoinWorkerTest() override { test::SetFileFaultHook(nullptr); }

    // Writes the inputs as in1.mp3, in2.mp3, ... and lists them in the request.
    // True when neither the destination nor a hidden part of it is in the folder:
    // what a join that did not complete leaves where there was no destination.
    bool NoDestination() const {
        for (const auto& entry : fs::directory_iterator(destination.parent_path())) {
            if (entry.path().filename().string().rfind(".joined.mp3.", 0) == 0) {
                return false;
            }
        }
        return !fs::exists(destination);
    }

    std::vector<fs::path> ListInputs(const std::vector<Bytes>& inputs) {
        std::vector<fs::path> paths;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            paths.push_back(dir / ("in" + std::to_string(i + 1) + ".mp3"));
            test::WriteFileBytes(paths.back(), inputs[i]);
        }
        request.inputs = paths;
        return paths;
    }

    test::ScratchDir dir;
    fs::path destination = dir / "joined.mp3";
    JoinRequest request;
    FakePage page;
};

const ShownMessage kCompleted{"Pistes ont été correctement jointes .", MessageIcon::Information};

ShownMessage Message(JoinMessageId id, const fs::path& path) {
    const JoinMessage message = JoinMessageFor(id, path.string());
    return {message.text, message.icon};
}

// ---------------------------------------------------------------- the protocol

TEST_F(JoinWorkerTest, JoinsTheExampleOfTheTwoInputs) {
    const Bytes first = Concat({Pattern(1'000'000, 1), Trailer()});
    const Bytes second = Pattern(500'000, 2);
    ListInputs({first, second});

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Completed);

    const Bytes joined = test::ReadFileBytes(destination);
    ASSERT_EQ(joined.size(), 1'500'000u);
    EXPECT_EQ(joined, Concat({Pattern(1'000'000, 1), second}));
    using E = test::PageEvent;
    EXPECT_EQ(page.Events(), (std::vector<E>{E::Disable, E::Caption, E::Status, E::Status,
                                             E::Caption, E::Status, E::Enable, E::WorkerDone,
                                             E::Message}));
    EXPECT_EQ(page.Captions(), (std::vector<std::string>{"Annulé", "Joindre pistes"}));
    EXPECT_EQ(page.Statuses(),
              (std::vector<std::string>{" Etat : Joindre... [001]", " Etat : Joindre... [002]",
                                        " Etat : Vide"}));
    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{kCompleted});
    EXPECT_EQ(page.WorkerDoneCount(), 1);
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.LastProgressDone(), page.LastProgressTotal());
    EXPECT_EQ(page.LastProgressTotal(), 1'500'128u);
}

// A click on the action button at one moment of a three-input run: the stop
// takes effect before the next input, after the one being copied is whole; a
// stop during the last input comes too late. A stopped join says nothing and
// leaves no destination, as there was none before it.
struct StopCase {
    const char* name;
    bool atCaption;  // the click comes as the worker sets `stopAt` as its caption, else its status
    std::string stopAt;
    RunOutcome outcome;
    std::size_t inputsJoined;
    std::vector<std::string> statuses;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class JoinStop : public JoinWorkerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(JoinStop, EndsBetweenTwoInputsWithThePageIdle) {
    const StopCase& c = GetParam();
    std::vector<Bytes> inputs;
    for (unsigned i = 0; i < 3; ++i) {
        inputs.push_back(Concat({Pattern(1000 + i, i), Trailer()}));
    }
    ListInputs(inputs);
    if (c.atCaption) {
        page.RequestStopAtCaption(c.stopAt);
    } else {
        page.RequestStopAtStatus(c.stopAt);
    }

    EXPECT_EQ(JoinWorker(request, page), c.outcome);

    Bytes joined;
    for (unsigned i = 0; i < c.inputsJoined; ++i) {
        joined = Concat({joined, Pattern(1000 + i, i)});
    }
    if (c.outcome == RunOutcome::Completed) {
        EXPECT_EQ(test::ReadFileBytes(destination), joined);
    } else {
        EXPECT_TRUE(NoDestination());
    }
    EXPECT_EQ(page.Statuses(), c.statuses);
    EXPECT_EQ(page.Messages(), c.outcome == RunOutcome::Completed ? std::vector<ShownMessage>{kCompleted}
                                                                  : std::vector<ShownMessage>{});
    EXPECT_EQ(page.CurrentCaption(), "Joindre pistes");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.WorkerDoneCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    JoinWorker, JoinStop,
    ::testing::Values(
        StopCase{"BeforeTheFirstInput", true, app::kRunningCaption, RunOutcome::Stopped, 0,
                 {" Etat : Vide"}},
        StopCase{"DuringTheSecondInput", false, " Etat : Joindre... [002]", RunOutcome::Stopped, 2,
                 {" Etat : Joindre... [001]", " Etat : Joindre... [002]", " Etat : Vide"}},
        StopCase{"DuringTheLastInput", false, " Etat : Joindre... [003]", RunOutcome::Completed, 3,
                 {" Etat : Joindre... [001]", " Etat : Joindre... [002]", " Etat : Joindre... [003]",
                  " Etat : Vide"}}));

TEST_F(JoinWorkerTest, DestinationFolderTakenAwayDuringTheRunIsNoSuccess) {
    COUPILO_POSIX_ONLY(test::kOpenFileKeepsItsFolder);
    // The writes of a run go on into a file whose folder is gone; no joined file
    // is left, so the run must not say it joined anything.
    const fs::path folder = dir / "out";
    fs::create_directory(folder);
    destination = folder / "joined.mp3";
    request.destination = destination.string();
    ListInputs({Pattern(5000, 1), Pattern(5000, 2)});
    bool removed = false;
    test::SetFileFaultHook([&](test::FileOp op) {
        if (op == test::FileOp::Write && !removed) {
            removed = true;
            fs::remove_all(folder);
        }
        return false;
    });

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Failed);
    EXPECT_TRUE(removed);
    EXPECT_EQ(page.Messages(),
              std::vector<ShownMessage>{Message(JoinMessageId::DestinationNotWritten, destination)});
    EXPECT_EQ(page.CurrentCaption(), "Joindre pistes");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(JoinWorkerTest, SamePathTwiceIsCopiedTwice) {
    const Bytes input = Concat({Pattern(3000, 4), Trailer()});
    const auto paths = ListInputs({input});
    request.inputs = {paths[0], paths[0]};

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Completed);
    EXPECT_EQ(test::ReadFileBytes(destination), Concat({Pattern(3000, 4), Pattern(3000, 4)}));
}

TEST_F(JoinWorkerTest, ExistingDestinationIsReplaced) {
    test::WriteFileBytes(destination, Pattern(50'000, 9));
    ListInputs({Pattern(100, 1), Pattern(200, 2)});

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Completed);
    EXPECT_EQ(test::ReadFileBytes(destination), Concat({Pattern(100, 1), Pattern(200, 2)}));
}

// ---------------------------------------------------------------- what is copied

struct InputCase {
    const char* name;
    Bytes input;
    std::size_t keptFrom;  // the input's bytes [keptFrom, keptTo) go into the joined file
    std::size_t keptTo;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class JoinInputBytes : public JoinWorkerTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(JoinInputBytes, CopiesTheAudioBetweenLeadingTagsAndTrailer) {
    const InputCase& c = GetParam();
    const Bytes after = Concat({Pattern(700, 7), Trailer()});
    ListInputs({c.input, after, c.input});

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Completed);

    const Bytes kept(c.input.begin() + static_cast<std::ptrdiff_t>(c.keptFrom),
                     c.input.begin() + static_cast<std::ptrdiff_t>(c.keptTo));
    EXPECT_EQ(test::ReadFileBytes(destination), Concat({kept, Pattern(700, 7), kept}));
    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{kCompleted});
}

INSTANTIATE_TEST_SUITE_P(
    JoinWorker, JoinInputBytes,
    ::testing::Values(
        InputCase{"NoTrailer", Pattern(5000, 1), 0, 5000},
        InputCase{"Trailer", Concat({Pattern(5000, 1), Trailer()}), 0, 5000},
        // The last read then is a full 10240 bytes, and the trailer stays out.
        InputCase{"TrailerAtAMultipleOf10240", Concat({Pattern(30720, 1), Trailer()}), 0, 30720},
        InputCase{"TrailerRightAfterOneChunk", Concat({Pattern(10240, 1), Trailer()}), 0, 10240},
        InputCase{"Exactly128BytesOfTag", Trailer(), 0, 128},
        InputCase{"LowerCaseTag", Concat({Pattern(5000, 1), Trailer("tag")}), 0, 5128},
        InputCase{"TagWithAnotherThirdLetter", Concat({Pattern(5000, 1), Trailer("TAx")}), 0, 5128},
        // Shorter than a trailer: copied whole, and the run goes on.
        InputCase{"ShorterThan128Bytes", Pattern(100, 3), 0, 100},
        InputCase{"EmptyInput", Bytes{}, 0, 0},
        InputCase{"LeadingId3v2Tag", Concat({Id3v2Tag(100), Frames(3), Trailer()}), 110, 110 + 1251},
        InputCase{"Id3v2TagWithFooter", Concat({Id3v2Tag(100, true), Frames(3)}), 120, 120 + 1251},
        InputCase{"TwoId3v2Tags", Concat({Id3v2Tag(100), Id3v2Tag(50), Frames(3)}), 170, 170 + 1251},
        InputCase{"Id3v2TagThenInfoFrame",
                  Concat({Id3v2Tag(100), HeaderFrame("Info"), Frames(3), Trailer()}), 527, 527 + 1251},
        InputCase{"InfoFrame", Concat({HeaderFrame("Info"), Frames(3)}), 417, 417 + 1251},
        // A variable-rate stream: the frame after the Xing frame has another rate.
        InputCase{"XingFrameBeforeOtherRates", Concat({HeaderFrame("Xing"), Frames(3, 0xA0)}), 417,
                  417 + 3 * 522},
        // A free-format frame that no frame of its format follows starts no
        // stream: it is left out with the bytes before the stream.
        InputCase{"FreeFormatFrameBeforeTheStreamIsLeftOut", Concat({HeaderFrame("Info", 0x00), Frames(3)}),
                  417, 417 + 1251},
        InputCase{"FrameWithoutMarkerStays", Concat({HeaderFrame(nullptr), Frames(3)}), 0, 417 + 1251},
        // A size byte with its top bit set makes no tag: its bytes are scanned
        // like any before the first frame, and a header in them that no frame
        // follows is passed over.
        InputCase{"BrokenId3v2SizeIsNoTag",
                  [] {
                      Bytes tag = Id3v2Tag(100);
                      tag[9] = 0x80;
                      const Bytes header = Frames(1);
                      std::copy_n(header.begin(), 4, tag.begin() + 20);
                      return Concat({tag, Frames(1)});
                  }(),
                  110, 110 + 417},
        // Bytes before the first frame stay out, and so do
        // the tags after the last.
        InputCase{"BytesBeforeTheFirstFrameAndTagsAfterTheLast",
                  Concat({Pattern(300, 4), Frames(3), test::ApeTag("Titre", true),
                          test::Lyrics3v2Block("Paroles"), Trailer()}),
                  300, 300 + 1251}));

// ---------------------------------------------------------------- refusals and faults

struct SameFileCase {
    const char* name;
    int link;  // 0 the same path, 1 a symbolic link, 2 a hard link
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class JoinOntoInput : public JoinWorkerTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(JoinOntoInput, IsRefusedBeforeAnythingIsCreated) {
    if (GetParam().link == 1) {
        COUPILO_POSIX_ONLY(test::kNoSymbolicLinks);
    }
    const Bytes second = Concat({Pattern(4000, 2), Trailer()});
    const auto paths = ListInputs({Pattern(3000, 1), second});
    if (GetParam().link == 0) {
        destination = paths[1];
    } else if (GetParam().link == 1) {
        fs::create_symlink(paths[1], destination);
    } else {
        fs::create_hard_link(paths[1], destination);
    }
    request.destination = destination.string();

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Refused);

    EXPECT_EQ(test::ReadFileBytes(paths[1]), second);
    EXPECT_EQ(page.Messages(),
              std::vector<ShownMessage>{Message(JoinMessageId::DestinationIsInput, paths[1])});
    EXPECT_NE(page.Messages()[0].text.find(paths[1].string()), std::string::npos);
    EXPECT_TRUE(page.Untouched());
    EXPECT_EQ(page.WorkerDoneCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(JoinWorker, JoinOntoInput,
                         ::testing::Values(SameFileCase{"SamePath", 0}, SameFileCase{"SymbolicLink", 1},
                                           SameFileCase{"HardLink", 2}));

// An input that is a symbolic link to the destination, which does not exist
// yet: the link leads nowhere, and the destination is only made under its name
// once it is whole, so the run must refuse that input at intake rather than
// ever copy the destination into itself.
TEST_F(JoinWorkerTest, InputLinkedToTheDestinationCreatedByTheRunEndsTheRunNamingIt) {
    COUPILO_POSIX_ONLY(test::kNoSymbolicLinks);
    const auto paths = ListInputs({Concat({Pattern(3000, 1), Trailer()}), Pattern(2000, 3)});
    const fs::path link = dir / "link.mp3";
    fs::create_symlink(destination, link);
    request.inputs = {paths[0], link, paths[1]};

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Failed);

    EXPECT_TRUE(NoDestination());
    EXPECT_EQ(page.Messages(),
              std::vector<ShownMessage>{Message(JoinMessageId::InputNotOpened, link)});
    EXPECT_TRUE(page.Untouched());
    EXPECT_EQ(page.CurrentCaption(), "Joindre pistes");
    EXPECT_EQ(page.WorkerDoneCount(), 1);
    EXPECT_EQ(test::ReadFileBytes(paths[1]), Pattern(2000, 3));
}

TEST_F(JoinWorkerTest, DestinationThatCannotBeCreatedLeavesThePageUntouched) {
    ListInputs({Pattern(100, 1), Pattern(100, 2)});
    request.destination = (dir / "missing" / "joined.mp3").string();

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Failed);
    EXPECT_TRUE(page.Messages().empty());
    EXPECT_TRUE(page.Untouched());
    EXPECT_EQ(page.CurrentCaption(), "Joindre pistes");
    EXPECT_EQ(page.WorkerDoneCount(), 1);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(JoinWorkerTest, InputThatCannotBeOpenedEndsTheRunNamingIt) {
    auto paths = ListInputs({Concat({Pattern(1000, 1), Trailer()}), Pattern(2000, 2),
                             Pattern(3000, 3), Pattern(4000, 4), Pattern(5000, 5)});
    fs::remove(paths[2]);
    // An earlier destination of that name stays as it was.
    test::WriteFileBytes(destination, Pattern(700, 9));

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Failed);

    // Every input is opened before anything is written: the run never began.
    EXPECT_EQ(test::ReadFileBytes(destination), Pattern(700, 9));
    EXPECT_EQ(page.Messages(),
              std::vector<ShownMessage>{Message(JoinMessageId::InputNotOpened, paths[2])});
    EXPECT_TRUE(page.Untouched());
    EXPECT_EQ(page.CurrentCaption(), "Joindre pistes");
    EXPECT_EQ(page.WorkerDoneCount(), 1);
}

// A read of the second input, or a write of its bytes, fails during its copy:
// the run ends with a warning that names that input, and no destination is
// left, as there was none before the run.
struct CopyFaultCase {
    const char* name;
    test::FileOp op;
    int passing;  // operations of that kind let through once the input is open
};
void PrintTo(const CopyFaultCase& c, std::ostream* os) { *os << c.name; }

class JoinCopyFault : public JoinWorkerTest, public ::testing::WithParamInterface<CopyFaultCase> {};

TEST_P(JoinCopyFault, EndsTheRunNamingTheInputAndLeavesNoDestination) {
    const Bytes first = Concat({Pattern(30'000, 1), Trailer()});
    const auto paths = ListInputs({first, Pattern(50'000, 2), Pattern(10'000, 3)});
    bool copyingSecond = false;
    int seen = 0;
    page.OnStatus([&](const std::string& status) {
        copyingSecond = status == " Etat : Joindre... [002]";
    });
    test::SetFileFaultHook([&](test::FileOp op) {
        return copyingSecond && op == GetParam().op && seen++ == GetParam().passing;
    });

    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Failed);
    test::SetFileFaultHook(nullptr);

    EXPECT_TRUE(NoDestination());
    EXPECT_EQ(page.Messages(),
              std::vector<ShownMessage>{Message(JoinMessageId::InputCopyFailed, paths[1])});
    EXPECT_EQ(page.CurrentCaption(), "Joindre pistes");
    EXPECT_EQ(page.CurrentStatus(), " Etat : Vide");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(test::ReadFileBytes(paths[1]), Pattern(50'000, 2));
}

// The reads before the copy: the trailer, the ID3v2 header, the header-frame probe.
INSTANTIATE_TEST_SUITE_P(JoinWorker, JoinCopyFault,
                         ::testing::Values(CopyFaultCase{"TrailerRead", test::FileOp::Read, 0},
                                           CopyFaultCase{"CopyRead", test::FileOp::Read, 3},
                                           CopyFaultCase{"CopyWrite", test::FileOp::Write, 0}));

// Every file operation of a clean run is failed in turn. Each run must end as a
// failure, with no success message, the page idle and unlocked, and a
// destination (when made) that holds whole inputs only, and no inputs changed.
TEST_F(JoinWorkerTest, AnyFailedFileOperationKeepsOnlyWholeInputs) {
    const std::vector<Bytes> inputs = {Concat({Id3v2Tag(40), Frames(30), Trailer()}),
                                       Concat({Pattern(25'000, 2), Trailer()}), Pattern(12'000, 3)};
    const std::vector<Bytes> kept = {Frames(30), Pattern(25'000, 2), Pattern(12'000, 3)};
    const auto paths = ListInputs(inputs);
    int operations = 0;
    test::SetFileFaultHook([&](test::FileOp op) {
        operations += op != test::FileOp::Close;
        return false;
    });
    ASSERT_EQ(JoinWorker(request, page), RunOutcome::Completed);
    test::SetFileFaultHook(nullptr);
    ASSERT_EQ(test::ReadFileBytes(destination), Concat({kept[0], kept[1], kept[2]}));

    for (int failAt = 1; failAt <= operations; ++failAt) {
        SCOPED_TRACE("failing file operation " + std::to_string(failAt));
        fs::remove(destination);
        FakePage run(kJoinIdleCaption);
        int seen = 0;
        test::SetFileFaultHook([&](test::FileOp op) {
            return op != test::FileOp::Close && ++seen == failAt;
        });
        const RunOutcome outcome = JoinWorker(request, run);
        test::SetFileFaultHook(nullptr);

        EXPECT_EQ(outcome, RunOutcome::Failed);
        EXPECT_EQ(run.CurrentCaption(), "Joindre pistes");
        EXPECT_TRUE(run.ChildrenEnabled());
        EXPECT_EQ(run.WorkerDoneCount(), 1);
        for (const ShownMessage& message : run.Messages()) {
            EXPECT_NE(message.text, kCompleted.text);
            EXPECT_EQ(message.icon, MessageIcon::Warning);
        }
        if (fs::exists(destination)) {
            const Bytes joined = test::ReadFileBytes(destination);
            const bool whole = joined.empty() || joined == kept[0] ||
                               joined == Concat({kept[0], kept[1]}) ||
                               joined == Concat({kept[0], kept[1], kept[2]});
            EXPECT_TRUE(whole) << "destination of " << joined.size() << " bytes";
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(test::ReadFileBytes(paths[i]), inputs[i]);
        }
    }
}

// A split and a join run at once, each on its own page; stopping the join
// leaves the split to complete.
TEST_F(JoinWorkerTest, SplitAndJoinRunAtOnce) {
    ListInputs({Pattern(200'000, 1), Pattern(200'000, 2), Pattern(200'000, 3)});
    page.RequestStopAtStatus(" Etat : Joindre... [002]");

    Bytes source = Frames(2000);
    const fs::path sourcePath = dir / "source.mp3";
    test::WriteFileBytes(sourcePath, source);
    FakePage splitPage(split::kSplitIdleCaption);
    split::SplitRequest splitRequest;
    splitRequest.source = sourcePath;
    splitRequest.nameTemplate = "cut %track%";
    splitRequest.stream = mp3::StreamFacts{128, 9, 0};
    splitRequest.lines.resize(3);
    splitRequest.lines[1].position = 500;
    splitRequest.lines[2].position = 1000;

    RunOutcome splitOutcome = RunOutcome::Failed;
    RunOutcome joinOutcome = RunOutcome::Failed;
    std::thread splitThread([&] { splitOutcome = split::SplitWorker(splitRequest, splitPage); });
    std::thread joinThread([&] { joinOutcome = JoinWorker(request, page); });
    splitThread.join();
    joinThread.join();

    EXPECT_EQ(joinOutcome, RunOutcome::Stopped);
    EXPECT_TRUE(NoDestination());
    EXPECT_EQ(splitOutcome, RunOutcome::Completed);
    EXPECT_EQ(splitPage.Messages().size(), 1u);
    std::uintmax_t splitBytes = 0;
    for (const char* name : {"cut 01.mp3", "cut 02.mp3", "cut 03.mp3"}) {
        splitBytes += fs::file_size(dir / name);
    }
    EXPECT_EQ(splitBytes, source.size());
    EXPECT_EQ(splitPage.CurrentCaption(), "Créer pistes");
}

// ---------------------------------------------------------------- gapless

// The Info frame at the start of a joined file, and what follows it.
struct JoinedFile {
    std::optional<mp3::InfoTag> tag;
    std::size_t infoBytes = 0;
    Bytes rest;
};

JoinedFile ReadJoined(const fs::path& path) {
    const Bytes bytes = test::ReadFileBytes(path);
    JoinedFile joined;
    if (bytes.size() < 4) {
        return joined;
    }
    joined.infoBytes = mp3::LayerIIIFrameBytes(mp3::ReadFrameHeader(bytes.data())).value_or(0);
    joined.tag = mp3::ReadInfoTag(bytes.data(), std::min(bytes.size(), joined.infoBytes));
    joined.rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(joined.infoBytes), bytes.end());
    return joined;
}

TEST_F(JoinWorkerTest, GaplessJoinCountsEveryFrameOfItsInputsInOneInfoFrame) {
    test::HeaderFields at192;
    at192.bitRateIndex = 11;
    const Bytes first = Concat({HeaderFrame("Info"), Frames(10), Trailer()});
    const Bytes second = Concat({Id3v2Tag(30), test::CbrStream(at192, 6), Trailer()});
    ListInputs({first, second});
    request.options.gapless = true;
    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Completed);

    const JoinedFile joined = ReadJoined(destination);
    ASSERT_TRUE(joined.tag && joined.tag->lame);
    EXPECT_EQ(joined.infoBytes, 417u);
    EXPECT_EQ(joined.tag->frameCount, 1u + 10u + 6u);
    EXPECT_EQ(joined.tag->streamBytes, test::ReadFileBytes(destination).size());
    // The first input's Info frame has no LAME extension, so no delay: one
    // silent frame takes the decoder's.
    EXPECT_EQ(joined.tag->lame->DelaySamples(), 1152 - 529);
    EXPECT_EQ(joined.tag->lame->PaddingSamples(), 529);
    EXPECT_EQ(joined.rest, Concat({mp3::BuildCarrierFrame(mp3::ReadFrameHeader(Frames(1).data()), {}),
                                   Frames(10), test::CbrStream(at192, 6)}));
    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{kCompleted});
}

// Without a Layer III frame in the first input there is no stream to give an
// Info frame to: the option cannot be honoured, and nothing is put in place.
TEST_F(JoinWorkerTest, GaplessJoinWhoseFirstInputHoldsNoFrameFails) {
    const std::vector<fs::path> paths = ListInputs({Pattern(5000, 3), Frames(4)});
    request.options.gapless = true;
    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Failed);
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(JoinMessageId::InputCopyFailed, paths[0])});
    EXPECT_TRUE(page.ChildrenEnabled());
}

// The command-line tool's stop inside a long input, and its refusal to replace
// a file without --force: either way the earlier destination stays as it was.
TEST_F(JoinWorkerTest, AStopInsideAnInputOrAKeptFileLeavesTheEarlierDestination) {
    const auto paths = ListInputs({Pattern(3000, 1), Pattern(3000, 2)});
    fs::resize_file(paths[1], 2 * app::kCopyPieceBytes + 3000);  // three copy pieces
    const Bytes previous = Pattern(700, 9);
    test::WriteFileBytes(destination, previous);

    page.StopNowFromAsk(2);  // input 1 is one piece; the stop comes inside input 2
    EXPECT_EQ(JoinWorker(request, page), RunOutcome::Stopped);
    EXPECT_TRUE(page.Messages().empty());
    EXPECT_EQ(page.CurrentCaption(), "Joindre pistes");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(test::ReadFileBytes(destination), previous);

    FakePage kept(kJoinIdleCaption);
    request.options.existing = app::OutputReplace::KeepExisting;
    EXPECT_EQ(JoinWorker(request, kept), RunOutcome::Refused);
    EXPECT_EQ(kept.Messages(), (std::vector<ShownMessage>{
                                   Message(JoinMessageId::DestinationExists, destination)}));
    EXPECT_TRUE(kept.Untouched());
    EXPECT_EQ(test::ReadFileBytes(destination), previous);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in1.mp3", "in2.mp3", "joined.mp3"}));
}

}  // namespace
}  // namespace coupilo::join
