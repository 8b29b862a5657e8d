#include "split/split_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/file.h"
#include "app/path_text.h"
#include "mp3/stream_analysis.h"
#include "split/path_template.h"
#include "split/split_messages.h"
#include "support/mp3_builder.h"
#include "support/fake_page.h"
#include "support/file_faults.h"
#include "support/posix_only.h"
#include "support/scratch_dir.h"

namespace coupilo::split {
namespace {

namespace fs = std::filesystem;
using app::MessageIcon;
using app::RunOutcome;
using test::Bytes;
using test::FakePage;
using test::ShownMessage;

// MPEG-1 Layer III, 128 kbps (index 9), 44.1 kHz, stereo, no CRC: blocks of 160 bytes.
constexpr std::uint8_t kHeader[4] = {0xFF, 0xFB, 0x90, 0x00};
// The same with index 10 (160 kbps): never a cut in a 128 kbps stream.
constexpr std::uint8_t kOtherRateHeader[4] = {0xFF, 0xFB, 0xA0, 0x00};
constexpr int kBitRateKbps = 128;
constexpr int kBitRateIndex = 9;

// Bytes 1, 2, ..., 200, 1, ...: no frame sync, no "TAG", "ID3" or "Info".
Bytes Filler(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i % 200 + 1);
    }
    return bytes;
}

void Put(Bytes& bytes, std::size_t at, const std::uint8_t (&header)[4]) {
    std::copy(std::begin(header), std::end(header), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// A trailer whose title holds a frame header: a search that ran into the tag
// would cut there.
Bytes Trailer() {
    Bytes tag(128, 0x20);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    Put(tag, 10, kHeader);
    return tag;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

std::vector<cuts::CutPoint> Lines(const std::vector<int>& positions) {
    std::vector<cuts::CutPoint> lines;
    for (const int position : positions) {
        cuts::CutPoint point;
        point.position = position;
        point.timeText = std::to_string(position);
        lines.push_back(point);
    }
    return lines;
}

mp3::StreamFacts Facts(int bitRateKbps, int bitRateIndex, std::uint64_t firstFrameOffset) {
    return {bitRateKbps, bitRateIndex, firstFrameOffset};
}

using Range = std::pair<std::size_t, std::size_t>;  // [from, to) of the source

ShownMessage Message(SplitMessageId id) {
    const SplitMessage message = SplitMessageFor(id);
    return {message.text, message.icon};
}

class SplitWorkerTest : public ::testing::Test {
protected:
    SplitWorkerTest() : page(kSplitIdleCaption) {
        fs::create_directory(outDir);
        request.source = source;
        request.nameTemplate = "%file% - %track%";
        request.folder = outDir / "";  // with the platform's separator at its end
        request.stream = Facts(kBitRateKbps, kBitRateIndex, 0);
    }
    ~SplitWorkerTest() override { test::SetFileFaultHook(nullptr); }

    void WriteSource(const Bytes& bytes) {
        sourceBytes = bytes;
        test::WriteFileBytes(source, bytes);
    }

    fs::path Track(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "src - %02d.mp3", number);
        return outDir / name;
    }
    std::vector<fs::path> OutFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(outDir)) {
            files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    test::ScratchDir dir;
    fs::path source = dir / "src.mp3";
    fs::path outDir = dir / "out";
    Bytes sourceBytes;
    SplitRequest request;
    FakePage page;
};

// ---------------------------------------------------------------- the protocol

TEST_F(SplitWorkerTest, CompleteRunFollowsTheProtocolStepByStep) {
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 400, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0, 1});

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);

    using E = test::PageEvent;
    EXPECT_EQ(page.Events(), (std::vector<E>{E::Disable, E::Caption, E::Status, E::Status,
                                             E::Caption, E::Status, E::Enable, E::WorkerDone,
                                             E::Message}));
    EXPECT_EQ(page.Captions(), (std::vector<std::string>{"Annulé", "Créer pistes"}));
    EXPECT_EQ(page.Statuses(),
              (std::vector<std::string>{" Etat : Création... [001]", " Etat : Création... [002]",
                                        " Etat : Vide"}));
    EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{
                                   {"Création des pistes bien réalisées.   ", MessageIcon::Information}}));
    EXPECT_EQ(page.WorkerDoneCount(), 1);
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.LastProgressDone(), 3000u);
    EXPECT_EQ(page.LastProgressTotal(), 3000u);
    EXPECT_EQ(OutFiles(), (std::vector<fs::path>{Track(1), Track(2)}));
}

// A click on the action button at one moment of a three-track run: the stop
// takes effect at the next stop test, after the track being written is whole,
// and a stop during the last track comes too late to stop anything.
struct StopCase {
    const char* name;
    bool atCaption;       // the click comes as the worker sets `stopAt` as its caption, else its status
    std::string stopAt;
    RunOutcome outcome;
    std::size_t tracks;   // written, each whole
    std::vector<std::string> statuses;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class SplitStop : public SplitWorkerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SplitStop, EndsBetweenTwoTracksWithThePageIdle) {
    const StopCase& c = GetParam();
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 400, kHeader);
    Put(bytes, 800, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0, 2, 4});
    if (c.atCaption) {
        page.RequestStopAtCaption(c.stopAt);
    } else {
        page.RequestStopAtStatus(c.stopAt);
    }

    EXPECT_EQ(SplitWorker(request, page), c.outcome);

    const Range ranges[] = {{0, 400}, {400, 800}, {800, 3000}};
    std::vector<fs::path> written;
    for (std::size_t t = 0; t < c.tracks; ++t) {
        written.push_back(Track(static_cast<int>(t + 1)));
        EXPECT_EQ(test::ReadFileBytes(written.back()), Slice(bytes, ranges[t].first, ranges[t].second))
            << "track " << t + 1;
    }
    EXPECT_EQ(OutFiles(), written);
    EXPECT_EQ(page.Statuses(), c.statuses);
    EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{Message(
                                   c.outcome == RunOutcome::Completed ? SplitMessageId::Completed
                                                                      : SplitMessageId::Stopped)}));
    EXPECT_EQ(page.CurrentCaption(), "Créer pistes");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.WorkerDoneCount(), 1);
    EXPECT_EQ(test::ReadFileBytes(source), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitStop,
    ::testing::Values(
        // The stop test sets the rest status, and the end of the run sets it again.
        StopCase{"BeforeTheFirstTrack", true, app::kRunningCaption, RunOutcome::Stopped, 0,
                 {" Etat : Vide", " Etat : Vide"}},
        StopCase{"DuringTheSecondTrack", false, " Etat : Création... [002]", RunOutcome::Stopped, 2,
                 {" Etat : Création... [001]", " Etat : Création... [002]", " Etat : Vide",
                  " Etat : Vide"}},
        StopCase{"DuringTheLastTrack", false, " Etat : Création... [003]", RunOutcome::Completed, 3,
                 {" Etat : Création... [001]", " Etat : Création... [002]",
                  " Etat : Création... [003]", " Etat : Vide"}}));

TEST_F(SplitWorkerTest, ChildDisabledBeforeTheRunIsEnabledAfterIt) {
    Bytes bytes = Filler(1000);
    Put(bytes, 0, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0});
    page.EnableChildren(false);  // as a page might have one child disabled

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);
    EXPECT_TRUE(page.ChildrenEnabled());
}

// The run works on its request as it stood when the run started: a list, mode,
// template or stream facts changed afterwards change no track.
TEST_F(SplitWorkerTest, RequestChangedDuringTheRunChangesNothing) {
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 400, kHeader);
    Put(bytes, 800, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0, 2});
    page.OnStatus([this](const std::string& status) {
        if (status == " Etat : Création... [001]") {
            request.lines = Lines({0, 4, 8});
            request.equalSegments = true;
            request.stream = Facts(320, 14, 100);
            request.nameTemplate = "other %track%";
        }
    });

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);

    EXPECT_EQ(OutFiles(), (std::vector<fs::path>{Track(1), Track(2)}));
    EXPECT_EQ(test::ReadFileBytes(Track(1)), Slice(bytes, 0, 400));
    EXPECT_EQ(test::ReadFileBytes(Track(2)), Slice(bytes, 400, 3000));
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    std::string nameTemplate;
    bool equal;
    std::vector<int> positions;
    int bitRateKbps;
    int bitRateIndex;
    bool sourceExists;
    bool analysed;
    ShownMessage message;
    RunOutcome outcome;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SplitRefusal : public SplitWorkerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SplitRefusal, LeavesThePageUntouchedAndWritesNothing) {
    const RefusalCase& c = GetParam();
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    if (c.sourceExists) {
        WriteSource(bytes);
    }
    request.nameTemplate = c.nameTemplate;
    request.equalSegments = c.equal;
    request.lines = Lines(c.positions);
    if (c.analysed) {
        request.stream = Facts(c.bitRateKbps, c.bitRateIndex, 0);
    } else {
        request.stream.reset();
    }

    EXPECT_EQ(SplitWorker(request, page), c.outcome);

    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{c.message});
    EXPECT_TRUE(page.Untouched());
    EXPECT_EQ(page.CurrentCaption(), "Créer pistes");
    EXPECT_EQ(page.CurrentStatus(), "Etat: Vide");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.WorkerDoneCount(), 1);
    EXPECT_TRUE(OutFiles().empty());
    if (c.sourceExists) {
        EXPECT_EQ(test::ReadFileBytes(source), bytes);
    }
}

const ShownMessage kInvalidTemplate{"The destination name you gave contained invalid characters.  Utilisez un autre nom.  ",
                       MessageIcon::Warning};
const ShownMessage kEqualNeedsCutPoint{"Si vous voulez découper en fichiers égaux, vous devez entrer un seule durée La "
                       "Valeur '0:00.00' est un exemple inutilisable  ",
                       MessageIcon::Warning};
const ShownMessage kEmptyList{"Avant de couper le MP3, Veillez bien à ajouter les durées dans la liste. ",
                       MessageIcon::Warning};
const ShownMessage kCreationError{"Il y a eu une erreur pendant la création des pistes.   réessayez à nouveau   ",
                       MessageIcon::Warning};
const ShownMessage kNameTooLong{"Le nom de la piste est trop long pour le système de fichiers.  "
                                "Utilisez un nom ou un dossier plus court.",
                                MessageIcon::Warning};
const ShownMessage kFreeFormat{"Ce fichier est à débit libre : il ne peut pas être découpé.",
                               MessageIcon::Warning};

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitRefusal,
    ::testing::Values(
        RefusalCase{"ForbiddenCharacterInTemplate", "sub/%track%", false, {0, 1}, 128, 9, true, true,
                    kInvalidTemplate, RunOutcome::Refused},
        // The template is tested before the list.
        RefusalCase{"ForbiddenCharacterAndEmptyList", "a|b", false, {}, 128, 9, true, true, kInvalidTemplate,
                    RunOutcome::Refused},
        RefusalCase{"EqualSegmentsWithZeroEntryOnly", "%track%", true, {0}, 128, 9, true, true, kEqualNeedsCutPoint,
                    RunOutcome::Refused},
        RefusalCase{"EqualSegmentsWithEmptyList", "%track%", true, {}, 128, 9, true, true, kEqualNeedsCutPoint,
                    RunOutcome::Refused},
        RefusalCase{"EmptyList", "%track%", false, {}, 128, 9, true, true, kEmptyList, RunOutcome::Refused},
        RefusalCase{"FreeFormatSource", "%track%", false, {0, 1}, 0, 0, true, true, kFreeFormat,
                    RunOutcome::Refused},
        RefusalCase{"SourceCannotBeOpened", "%track%", false, {0, 1}, 128, 9, false, true, kCreationError,
                    RunOutcome::Failed},
        RefusalCase{"SourceNeverAnalysed", "%track%", false, {0, 1}, 128, 9, true, false, kCreationError,
                    RunOutcome::Failed},
        RefusalCase{"PathTemplateTooLong", std::string(5000, 'x'), false, {0, 1}, 128, 9, true, true,
                    kNameTooLong, RunOutcome::Refused},
        // The first frame no longer has the analysed rate: the source changed.
        RefusalCase{"SourceChangedSinceItsAnalysis", "%track%", false, {0, 1}, 160, 10, true, true,
                    kCreationError, RunOutcome::Failed}));

// A variable-rate stream without a Xing header is refused with the message of
// a Xing header wherever its rate changes, the walk going over every frame by
// their lengths: a change after the first 64 frames would else drop the cuts
// behind it. A frame of another rate found only after bytes that are no frame
// is not counted as a change.
struct RateWalkCase {
    const char* name;
    std::size_t otherRateFrame;
    bool gapBefore;  // bytes that are no frame before that frame
    bool refused;
};
void PrintTo(const RateWalkCase& c, std::ostream* os) { *os << c.name; }

class SplitRateWalk : public SplitWorkerTest, public ::testing::WithParamInterface<RateWalkCase> {};

TEST_P(SplitRateWalk, RefusesARateThatChangesAnywhere) {
    const RateWalkCase& c = GetParam();
    const test::HeaderFields stream;  // 128 kbps, as the request says
    const test::HeaderFields other{.bitRateIndex = 10};
    Bytes bytes = test::InfoFrame(stream);
    for (std::size_t i = 0; i < 80; ++i) {
        if (c.gapBefore && i == c.otherRateFrame) {
            test::Append(bytes, test::Filler(7));
        }
        test::Append(bytes, test::Frame(i == c.otherRateFrame ? other : stream, i));
    }
    WriteSource(bytes);
    request.lines = Lines({0, 50});

    const mp3::UserMessage vbr = mp3::AnalysisMessage(mp3::AnalysisOutcome::XingFound);
    if (c.refused) {
        EXPECT_EQ(SplitWorker(request, page), RunOutcome::Refused);
        EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{{vbr.text, vbr.icon}}));
        EXPECT_TRUE(page.Untouched());
        EXPECT_TRUE(OutFiles().empty());
    } else {
        EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);
        EXPECT_EQ(OutFiles().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitRateWalk,
    ::testing::Values(RateWalkCase{"SecondFrame", 1, false, true},
                      RateWalkCase{"SixtyFourthFrame", 63, false, true},
                      RateWalkCase{"SixtyFifthFrame", 64, false, true},
                      RateWalkCase{"SeventyNinthFrame", 78, false, true},
                      RateWalkCase{"AfterAGap", 5, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags that stand after the audio (an APEv2 tag here, whose bytes hold a frame
// header) are no place for a cut; the last track keeps them as in the source,
// then the tag copy.
TEST_F(SplitWorkerTest, CutsStopBeforeTheTagsAfterTheAudioAndTheLastTrackKeepsThem) {
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Bytes ape = test::ApeTag("Un titre assez long pour tout y mettre", true);
    Put(ape, 50, kHeader);
    test::Append(bytes, ape);
    test::Append(bytes, Trailer());
    WriteSource(bytes);
    request.lines = Lines({0, 1});

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);
    Bytes expected = Slice(bytes, 0, bytes.size() - 128);
    test::Append(expected, Trailer());
    EXPECT_EQ(OutFiles(), std::vector<fs::path>{Track(1)});
    EXPECT_EQ(test::ReadFileBytes(Track(1)), expected);
}

// ---------------------------------------------------------------- track bytes

struct TrackCase {
    const char* name;
    std::size_t audioBytes;             // before the trailer
    std::vector<std::size_t> headers;   // 128 kbps headers; the first is the first frame
    std::vector<std::size_t> others;    // headers of another bit rate
    bool tag;
    std::vector<int> positions;         // centiseconds of the list's lines
    bool equal;
    std::vector<Range> tracks;          // source bytes of each track, tag copy aside
};
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.name; }

class SplitTrackBytes : public SplitWorkerTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(SplitTrackBytes, EachTrackHoldsItsBlocksThenUpToTheNextHeaderThenOneTag) {
    const TrackCase& c = GetParam();
    Bytes bytes = Filler(c.audioBytes);
    for (const std::size_t at : c.headers) {
        Put(bytes, at, kHeader);
    }
    for (const std::size_t at : c.others) {
        Put(bytes, at, kOtherRateHeader);
    }
    if (c.tag) {
        const Bytes tag = Trailer();
        bytes.insert(bytes.end(), tag.begin(), tag.end());
    }
    WriteSource(bytes);
    request.stream = Facts(kBitRateKbps, kBitRateIndex, c.headers.front());
    request.lines = Lines(c.positions);
    request.equalSegments = c.equal;

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);

    std::vector<fs::path> expectedFiles;
    for (std::size_t t = 0; t < c.tracks.size(); ++t) {
        const fs::path path = Track(static_cast<int>(t + 1));
        expectedFiles.push_back(path);
        Bytes expected = Slice(bytes, c.tracks[t].first, c.tracks[t].second);
        if (c.tag) {
            const Bytes tag = Trailer();
            expected.insert(expected.end(), tag.begin(), tag.end());
        }
        EXPECT_EQ(test::ReadFileBytes(path), expected) << "track " << t + 1;
    }
    EXPECT_EQ(OutFiles(), expectedFiles);
    EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{Message(SplitMessageId::Completed)}));
    EXPECT_EQ(test::ReadFileBytes(source), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitTrackBytes,
    ::testing::Values(
        TrackCase{"ZeroEntryOnly", 3000, {0, 500, 1500}, {}, true, {0}, false, {{0, 3000}}},
        TrackCase{"ZeroEntryOnlyNoTag", 3000, {0, 500}, {}, false, {0}, false, {{0, 3000}}},
        TrackCase{"HeaderRightAfterTheBlocks", 3000, {0, 160, 1500}, {}, true, {0, 1}, false,
                  {{0, 160}, {160, 3000}}},
        TrackCase{"HeaderFurtherOn", 3000, {0, 400, 1500}, {}, false, {0, 1}, false,
                  {{0, 400}, {400, 3000}}},
        // The search from 160 reads 160..1163 and examines 160..1159 in it.
        TrackCase{"HeaderAtTheLastPositionOfAWindow", 3000, {0, 1159}, {}, true, {0, 1}, false,
                  {{0, 1159}, {1159, 3000}}},
        TrackCase{"HeaderAcrossAWindowSeam", 3000, {0, 1161}, {}, true, {0, 1}, false,
                  {{0, 1161}, {1161, 3000}}},
        TrackCase{"HeaderInTheLastFourBytesOfTheAudio", 3000, {0, 2996}, {}, true, {0, 18}, false,
                  {{0, 2996}, {2996, 3000}}},
        // The tag's title holds a header: the search stops before the trailer.
        TrackCase{"NoHeaderAfterTheCut", 3000, {0}, {}, true, {0, 1, 2}, false, {{0, 3000}}},
        TrackCase{"NoHeaderBeforeTheTrailer", 3000, {0}, {}, true, {0, 18}, false, {{0, 3000}}},
        TrackCase{"CutBeyondTheEnd", 3000, {0, 200}, {}, true, {0, 1, 100}, false,
                  {{0, 200}, {200, 3000}}},
        TrackCase{"CutExactlyAtTheAudioEnd", 3200, {0, 200}, {}, true, {0, 1, 20}, false,
                  {{0, 200}, {200, 3200}}},
        TrackCase{"OtherBitRateIsNoCut", 3000, {0, 1000}, {300}, true, {0, 1}, false,
                  {{0, 1000}, {1000, 3000}}},
        TrackCase{"BytesBeforeTheFirstFrameAreInNoTrack", 3000, {100, 500}, {}, true, {0, 1}, false,
                  {{100, 500}, {500, 3000}}},
        // 2 centiseconds = 320 bytes per track; the third line changes nothing.
        TrackCase{"EqualSegments", 3000, {0, 400, 800, 1200, 1600, 2000, 2400, 2800}, {}, true,
                  {0, 2, 7}, true,
                  {{0, 400}, {400, 800}, {800, 1200}, {1200, 1600}, {1600, 2000}, {2000, 2400},
                   {2400, 2800}, {2800, 3000}}},
        // Cuts at 480 and 960 bytes from the audio start: each lands at the first
        // header at or after its time, not after the bytes the last search added
        // (that would put the second cut at 1600).
        TrackCase{"ListedCutsCountFromTheAudioStart", 3000,
                  {0, 400, 800, 1200, 1600, 2000, 2400, 2800}, {}, true, {0, 3, 6}, false,
                  {{0, 800}, {800, 1200}, {1200, 3000}}},
        // Two cuts inside one frame: the second track still ends after its own
        // first byte, so no track is empty.
        TrackCase{"TwoCutsInOneFrame", 3000, {0, 400, 800}, {}, false, {0, 1, 2}, false,
                  {{0, 400}, {400, 800}, {800, 3000}}}));

// ---------------------------------------------------------------- the part to keep

// Headers every 400 bytes (2.5 centiseconds at 160 bytes each); the lines at
// 0, 2, 7, 12 and 16, titled t0 to t16, cut at 400, 1200, 2000 and 2800, and
// the audio ends at 3000 (19 centiseconds, rounded).
struct KeptTrack {
    std::size_t from;
    std::size_t to;
    const char* name;  // from "%track% %title%"
};
struct KeepCase {
    const char* name;
    std::int32_t keepFrom;
    std::optional<std::int32_t> keepUntil;
    bool equal;
    std::vector<KeptTrack> tracks;  // as written; empty: refused
};
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class SplitKeep : public SplitWorkerTest, public ::testing::WithParamInterface<KeepCase> {};

// A track wholly outside the part to keep is not written, and the ones written
// are numbered and named as if they were the whole split; the dry run plans
// the same.
TEST_P(SplitKeep, LeavesOutTheTracksOutsideThePartToKeep) {
    const KeepCase& c = GetParam();
    Bytes bytes = Filler(3000);
    for (std::size_t at = 0; at < 3000; at += 400) {
        Put(bytes, at, kHeader);
    }
    const Bytes tag = Trailer();
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    WriteSource(bytes);
    request.lines = Lines({0, 2, 7, 12, 16});
    for (cuts::CutPoint& line : request.lines) {
        line.title = "t" + std::to_string(line.position);
    }
    request.nameTemplate = "%track% %title%";
    request.equalSegments = c.equal;
    request.options.keepFromPosition = c.keepFrom;
    request.options.keepUntilPosition = c.keepUntil;

    const SplitPreview preview = PreviewSplit(request);
    const RunOutcome outcome = SplitWorker(request, page);

    if (c.tracks.empty()) {
        EXPECT_EQ(outcome, RunOutcome::Refused);
        EXPECT_EQ(preview.outcome, RunOutcome::Refused);
        EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{Message(SplitMessageId::NoTrackKept)}));
        EXPECT_TRUE(page.Untouched());
        EXPECT_TRUE(OutFiles().empty());
        return;
    }
    EXPECT_EQ(outcome, RunOutcome::Completed);
    ASSERT_EQ(preview.tracks.size(), c.tracks.size());
    std::vector<fs::path> expectedFiles;
    std::vector<std::string> statuses;
    for (std::size_t t = 0; t < c.tracks.size(); ++t) {
        const KeptTrack& track = c.tracks[t];
        const fs::path path = outDir / track.name;
        expectedFiles.push_back(path);
        Bytes expected = Slice(bytes, track.from, track.to);
        expected.insert(expected.end(), tag.begin(), tag.end());
        EXPECT_EQ(test::ReadFileBytes(path), expected) << track.name;
        EXPECT_EQ(preview.tracks[t].path, path);
        EXPECT_EQ(preview.tracks[t].startBytes, track.from);
        EXPECT_EQ(preview.tracks[t].endBytes, track.to);
        statuses.push_back(SplitStatusText(static_cast<int>(t + 1)));
    }
    statuses.push_back(app::kRestStatus);
    EXPECT_EQ(OutFiles(), expectedFiles);
    EXPECT_EQ(page.Statuses(), statuses);
    EXPECT_EQ(test::ReadFileBytes(source), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitKeep,
    ::testing::Values(
        KeepCase{"Everything", 0, std::nullopt, false,
                 {{0, 400, "01 t0.mp3"}, {400, 1200, "02 t2.mp3"}, {1200, 2000, "03 t7.mp3"},
                  {2000, 2800, "04 t12.mp3"}, {2800, 3000, "05 t16.mp3"}}},
        // The silences at the ends, cut at lines of their own.
        KeepCase{"BetweenTwoLines", 2, 16, false,
                 {{400, 1200, "01 t2.mp3"}, {1200, 2000, "02 t7.mp3"}, {2000, 2800, "03 t12.mp3"}}},
        KeepCase{"FromALineOn", 7, std::nullopt, false,
                 {{1200, 2000, "01 t7.mp3"}, {2000, 2800, "02 t12.mp3"}, {2800, 3000, "03 t16.mp3"}}},
        KeepCase{"UpToALine", 0, 7, false, {{0, 400, "01 t0.mp3"}, {400, 1200, "02 t2.mp3"}}},
        // A track the part to keep reaches into stays whole.
        KeepCase{"WithinTracks", 3, 13, false,
                 {{400, 1200, "01 t2.mp3"}, {1200, 2000, "02 t7.mp3"}, {2000, 2800, "03 t12.mp3"}}},
        KeepCase{"OnlyTheLast", 17, std::nullopt, false, {{2800, 3000, "01 t16.mp3"}}},
        KeepCase{"NothingAfterTheAudio", 19, std::nullopt, false, {}},
        KeepCase{"NothingBeforeTheFirstLine", 0, 0, false, {}},
        KeepCase{"EmptyPart", 12, 7, false, {}},
        // Equal segments of 2 centiseconds keep every track; track n takes line n's
        // title while there is one.
        KeepCase{"EqualSegmentsKeepEverything", 7, 12, true,
                 {{0, 400, "01 t0.mp3"}, {400, 800, "02 t2.mp3"}, {800, 1200, "03 t7.mp3"},
                  {1200, 1600, "04 t12.mp3"}, {1600, 2000, "05 t16.mp3"}, {2000, 2400, "06 .mp3"},
                  {2400, 2800, "07 .mp3"}, {2800, 3000, "08 .mp3"}}}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- Info frame

struct InfoCase {
    const char* name;
    std::uint8_t header[4];
    int bitRateKbps;
    std::size_t markerAt;    // where "Info" is written
    std::size_t nextHeader;  // where the first audio header is
    std::size_t audioStart;  // where track 1 must begin
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class SplitInfoFrame : public SplitWorkerTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(SplitInfoFrame, TrackOneBeginsAfterTheInfoFrame) {
    const InfoCase& c = GetParam();
    Bytes bytes = Filler(4000);
    std::copy(std::begin(c.header), std::end(c.header), bytes.begin());
    std::copy_n("Info", 4, bytes.begin() + static_cast<std::ptrdiff_t>(c.markerAt));
    std::copy(std::begin(c.header), std::end(c.header),
              bytes.begin() + static_cast<std::ptrdiff_t>(c.nextHeader));
    WriteSource(bytes);
    request.stream = Facts(c.bitRateKbps, (c.header[2] >> 4), 0);
    request.lines = Lines({0});

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);
    EXPECT_EQ(test::ReadFileBytes(Track(1)), Slice(bytes, c.audioStart, bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitInfoFrame,
    ::testing::Values(
        // 144000 x 128 / 44100 = 417 bytes; side information 32 bytes.
        InfoCase{"Mpeg1Stereo", {0xFF, 0xFB, 0x90, 0x00}, 128, 36, 417, 417},
        InfoCase{"Mpeg1StereoPadded", {0xFF, 0xFB, 0x92, 0x00}, 128, 36, 418, 418},
        InfoCase{"Mpeg1Mono", {0xFF, 0xFB, 0x90, 0xC0}, 128, 21, 417, 417},
        InfoCase{"Mpeg1WithCrc", {0xFF, 0xFA, 0x90, 0x00}, 128, 38, 417, 417},
        // MPEG-2, 80 kbps at 22050 Hz: 72000 x 80 / 22050 = 261 bytes; side information 17.
        InfoCase{"Mpeg2Stereo", {0xFF, 0xF3, 0x90, 0x00}, 80, 21, 261, 261},
        // No header where the length says: the next one found from offset 4.
        InfoCase{"NextHeaderNotAtTheFrameLength", {0xFF, 0xFB, 0x90, 0x00}, 128, 36, 450, 450},
        // The marker elsewhere makes no Info frame: nothing is left out.
        InfoCase{"MarkerAtTheWrongPlace", {0xFF, 0xFB, 0x90, 0x00}, 128, 40, 417, 0}));

TEST_F(SplitWorkerTest, CutsCountFromTheFrameAfterTheInfoFrame) {
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    std::copy_n("Info", 4, bytes.begin() + 36);
    for (const std::size_t at : {417u, 834u, 1251u, 1668u}) {
        Put(bytes, at, kHeader);
    }
    WriteSource(bytes);
    request.lines = Lines({0, 2});  // 320 bytes after 417: the header at 834

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);
    EXPECT_EQ(test::ReadFileBytes(Track(1)), Slice(bytes, 417, 834));
    EXPECT_EQ(test::ReadFileBytes(Track(2)), Slice(bytes, 834, 3000));
}

// Offsets beyond 4 GiB: the stream starts after a 4 GiB hole of a sparse file,
// so every extent, search and trailer offset lies past 32 bits.
TEST_F(SplitWorkerTest, StreamBeyondFourGibibytesSplitsAtTheSameBytes) {
    constexpr std::uint64_t kHole = 4ull << 30;
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 1161, kHeader);  // found across a window seam
    const Bytes tag = Trailer();
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    {
        std::optional<app::File> file = app::File::Create(source);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Seek(kHole));
        ASSERT_TRUE(file->Write(bytes.data(), bytes.size()));
        ASSERT_TRUE(file->Close());
    }
    request.stream = Facts(kBitRateKbps, kBitRateIndex, kHole);
    request.lines = Lines({0, 1});

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);

    Bytes first = Slice(bytes, 0, 1161);
    first.insert(first.end(), tag.begin(), tag.end());
    Bytes second = Slice(bytes, 1161, 3128);
    EXPECT_EQ(test::ReadFileBytes(Track(1)), first);
    EXPECT_EQ(test::ReadFileBytes(Track(2)), second);
    EXPECT_EQ(page.LastProgressTotal(), 3000u);
}

// ---------------------------------------------------------------- faults

struct SameFileCase {
    const char* name;
    bool inOwnFolder;  // the track lands beside the source under the same name
    bool symlink;      // else a hard link in the out folder
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class SplitOntoSource : public SplitWorkerTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SplitOntoSource, EndsWithCreationErrorAndLeavesTheSourceIntact) {
    if (GetParam().symlink) {
        COUPILO_POSIX_ONLY(test::kNoSymbolicLinks);
    }
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 400, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0, 1});
    request.nameTemplate = "%file%";  // src.mp3, the source's own name
    if (GetParam().inOwnFolder) {
        request.folder = "";
    } else if (GetParam().symlink) {
        fs::create_symlink(source, outDir / "src.mp3");
    } else {
        fs::create_hard_link(source, outDir / "src.mp3");
    }

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Failed);

    EXPECT_EQ(test::ReadFileBytes(source), bytes);
    EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{Message(SplitMessageId::CreationError)}));
    EXPECT_EQ(page.CurrentCaption(), "Créer pistes");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.WorkerDoneCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(SplitWorker, SplitOntoSource,
                         ::testing::Values(SameFileCase{"SameFolder", true, false},
                                           SameFileCase{"SymbolicLink", false, true},
                                           SameFileCase{"HardLink", false, false}));

TEST_F(SplitWorkerTest, MissingDestinationFolderEndsWithCreationError) {
    Bytes bytes = Filler(1000);
    Put(bytes, 0, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0});
    request.folder = (dir / "missing").string() + "/";

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Failed);
    EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{Message(SplitMessageId::CreationError)}));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(page.ChildrenEnabled());
}

TEST_F(SplitWorkerTest, TrackNameTooLongEndsTheRunWithItsMessage) {
    Bytes bytes = Filler(1000);
    Put(bytes, 0, kHeader);
    WriteSource(bytes);
    std::vector<cuts::CutPoint> lines = Lines({0});
    lines[0].artist = std::string(100, 'a');
    lines[0].title = std::string(100, 't');
    request.lines = lines;
    request.nameTemplate = std::string(60, 'n') + " %artist% %title% %track%";

    // Every name is made before the first track: the run is refused at intake.
    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Refused);
    EXPECT_EQ(page.Messages(),
              std::vector<ShownMessage>{kNameTooLong});
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_TRUE(page.Untouched());
    EXPECT_EQ(page.CurrentCaption(), "Créer pistes");
}

// Every file operation of a clean run is failed in turn: each run must end with
// the creation error (never with the success message), leave the page idle and unlocked, and
// leave only whole tracks behind.
TEST_F(SplitWorkerTest, FolderTakenAwayDuringTheLastTrackEndsWithCreationError) {
    COUPILO_POSIX_ONLY(test::kOpenFileKeepsItsFolder);
    // The last track's writes go into a file whose folder is gone: it was never
    // written where the user looks, so the run must not end as complete.
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0});
    bool removed = false;
    test::SetFileFaultHook([&](test::FileOp op) {
        if (op == test::FileOp::Write && !removed) {
            removed = true;
            fs::remove_all(outDir);
        }
        return false;
    });

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Failed);
    EXPECT_TRUE(removed);
    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{kCreationError});
    EXPECT_EQ(page.CurrentCaption(), "Créer pistes");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(test::ReadFileBytes(source), sourceBytes);
}

TEST_F(SplitWorkerTest, AnyFailedFileOperationEndsWithCreationErrorAndNoPartialTrack) {
    Bytes bytes = Filler(30000);
    for (std::size_t at = 0; at < bytes.size() - 4; at += 400) {
        Put(bytes, at, kHeader);
    }
    Bytes tag = Trailer();
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    WriteSource(bytes);
    request.lines = Lines({0, 50, 100});

    int operations = 0;
    test::SetFileFaultHook([&](test::FileOp op) {
        operations += op != test::FileOp::Close;
        return false;
    });
    ASSERT_EQ(SplitWorker(request, page), RunOutcome::Completed);
    test::SetFileFaultHook(nullptr);
    std::vector<Bytes> whole;
    for (int t = 1; t <= 3; ++t) {
        whole.push_back(test::ReadFileBytes(Track(t)));
    }
    ASSERT_GT(operations, 3);

    for (int failAt = 1; failAt <= operations; ++failAt) {
        SCOPED_TRACE("failing file operation " + std::to_string(failAt));
        fs::remove_all(outDir);
        fs::create_directory(outDir);
        FakePage run(kSplitIdleCaption);
        int seen = 0;
        test::SetFileFaultHook([&](test::FileOp op) {
            return op != test::FileOp::Close && ++seen == failAt;
        });
        const RunOutcome outcome = SplitWorker(request, run);
        test::SetFileFaultHook(nullptr);

        EXPECT_EQ(outcome, RunOutcome::Failed);
        EXPECT_EQ(run.Messages(), (std::vector<ShownMessage>{Message(SplitMessageId::CreationError)}));
        EXPECT_EQ(run.CurrentCaption(), "Créer pistes");
        EXPECT_TRUE(run.ChildrenEnabled());
        EXPECT_EQ(run.WorkerDoneCount(), 1);
        for (int t = 1; t <= 3; ++t) {
            if (fs::exists(Track(t))) {
                EXPECT_EQ(test::ReadFileBytes(Track(t)), whole[static_cast<std::size_t>(t - 1)])
                    << "track " << t;
            }
        }
        EXPECT_EQ(test::ReadFileBytes(source), bytes);
    }
}

// ---------------------------------------------------------------- names and outputs

// Names that two tracks would share are found at intake, before any track is
// written, with the name in the message; the window and the tool refuse alike.
struct DuplicateCase {
    const char* name;
    std::string nameTemplate;
    bool equalSegments;
    const char* repeated;  // in the output folder
};
void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class SplitDuplicateNames : public SplitWorkerTest,
                            public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(SplitDuplicateNames, AreRefusedBeforeAnyTrackIsWritten) {
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 400, kHeader);
    Put(bytes, 800, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0, 2, 4});
    request.nameTemplate = GetParam().nameTemplate;
    request.equalSegments = GetParam().equalSegments;

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Refused);

    const SplitMessage refusal =
        SplitMessageFor(SplitMessageId::DuplicateName, (outDir / GetParam().repeated).string());
    EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{{refusal.text, MessageIcon::Warning}}));
    EXPECT_NE(refusal.text.find("%track%"), std::string::npos);
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_TRUE(page.Untouched());
    EXPECT_EQ(page.WorkerDoneCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitDuplicateNames,
    ::testing::Values(DuplicateCase{"EmptyTemplate", "", false, ".mp3"},
                      DuplicateCase{"PlainText", "piste", false, "piste.mp3"},
                      DuplicateCase{"TitleOfEmptyLines", "%title%", false, ".mp3"},
                      DuplicateCase{"EqualSegmentsWithoutNumber", "%file%", true, "src.mp3"},
                      DuplicateCase{"SecondTrackFieldIsText", "%file% %TRACK%", false,
                                    "src %TRACK%.mp3"}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) { return info.param.name; });

// Names that differ only in case are one name where the folder ignores case
// (Windows; elsewhere a folder that a test says ignores it): refused as two
// tracks of one name, before anything is written. Where case counts, both
// tracks are written.
struct CaseCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> artistsAndTitles;  // of lines 0, 2 and 4
    const char* repeated;  // when the folder ignores case; null: no two names are one
};
void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.name; }

class SplitNamesInCase : public SplitWorkerTest, public ::testing::WithParamInterface<CaseCase> {
protected:
    ~SplitNamesInCase() override { app::SetFolderCaseProbeForTest(nullptr); }
    void Run(bool folderIgnoresCase) {
        Bytes bytes = Filler(3000);
        Put(bytes, 0, kHeader);
        Put(bytes, 400, kHeader);
        Put(bytes, 800, kHeader);
        WriteSource(bytes);
        request.lines = Lines({0, 2, 4});
        for (std::size_t n = 0; n < 3; ++n) {
            request.lines[n].artist = GetParam().artistsAndTitles[n].first;
            request.lines[n].title = GetParam().artistsAndTitles[n].second;
        }
        request.nameTemplate = "%artist% - %title%";
        app::SetFolderCaseProbeForTest(folderIgnoresCase ? +[](const fs::path&) { return true; }
                                                         : +[](const fs::path&) { return false; });
        outcome = SplitWorker(request, page);
    }
    RunOutcome outcome = RunOutcome::Failed;
};

TEST_P(SplitNamesInCase, AreOneNameWhereTheFolderIgnoresCase) {
    const CaseCase& c = GetParam();
    Run(true);
    if (c.repeated == nullptr) {
        EXPECT_EQ(outcome, RunOutcome::Completed);
        EXPECT_EQ(OutFiles().size(), 3u);
        return;
    }
    EXPECT_EQ(outcome, RunOutcome::Refused);
    const SplitMessage refusal = SplitMessageFor(SplitMessageId::DuplicateName,
                                                   app::PathText(outDir / app::TextPath(c.repeated)));
    EXPECT_EQ(page.Messages(), (std::vector<ShownMessage>{{refusal.text, MessageIcon::Warning}}));
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_TRUE(page.Untouched());
}

TEST_P(SplitNamesInCase, AreTwoNamesWhereCaseCounts) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows folder ignores case whatever the probe says";
#endif
    Run(false);
    EXPECT_EQ(outcome, RunOutcome::Completed) << ::testing::PrintToString(page.Messages());
    EXPECT_EQ(OutFiles().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitNamesInCase,
    ::testing::Values(CaseCase{"Ascii", {{"A", "Ouverture"}, {"A", "Intro"}, {"A", "INTRO"}}, "A - INTRO.mp3"},
                      CaseCase{"Accents", {{"Chœur", "Été"}, {"x", "y"}, {"CHŒUR", "ÉTÉ"}}, "CHŒUR - ÉTÉ.mp3"},
                      CaseCase{"Cyrillic", {{"a", "Ночь"}, {"a", "НОЧЬ"}, {"a", "b"}}, "a - НОЧЬ.mp3"},
                      CaseCase{"DifferentLetters", {{"A", "Intro"}, {"A", "Intra"}, {"A", "INTRU"}}, nullptr}),
    [](const ::testing::TestParamInfo<CaseCase>& info) { return info.param.name; });

// The folder's own answer: a case-sensitive scratch folder here (Windows: case
// never counts), whether it holds an entry to look up or nothing, and the
// probe leaves nothing behind in it.
TEST(FolderCase, ProbesTheFolderWithoutLeavingAFile) {
    test::ScratchDir scratch;
    const fs::path empty = scratch / "vide";
    const fs::path full = scratch / "plein";
    fs::create_directory(empty);
    fs::create_directory(full);
    test::WriteFileBytes(full / "Piste.mp3", Bytes{1});
#ifdef _WIN32
    const bool expected = true;
#else
    const bool expected = false;
#endif
    EXPECT_EQ(app::FolderIgnoresCase(empty), expected);
    EXPECT_EQ(app::FolderIgnoresCase(full), expected);
    EXPECT_TRUE(fs::is_empty(empty));
    EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator{}), 1);
    if (!expected) {
        EXPECT_FALSE(app::FolderIgnoresCase(scratch / "absent")) << "a folder that cannot be read";
    }
}

TEST(FolderCase, FoldsTheLettersOfNamesIntoOneCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"Intro", "intro"}, {"ÉTÉ À L'ŒIL", "été à l'œil"}, {"ŸÇ", "ÿç"}, {"ΑΒΓ", "αβγ"},
        {"ЁЖИК", "ёжик"}, {"ĽŽČ", "ľžč"}, {"×÷", "×÷"}, {"ß", "ß"}, {"日本", "日本"}, {"\xC3", "\xC3"}};
    for (const auto& [text, folded] : cases) {
        EXPECT_EQ(app::CaseFolded(text), folded) << text;
        EXPECT_EQ(app::CaseFolded(folded), folded) << folded;
    }
}

// What stands at a track's name: a file of the user's is replaced only when its
// track is whole, or (KeepExisting) not at all; a link is replaced, never
// followed.
TEST_F(SplitWorkerTest, AFileAtATrackNameIsReplacedOnlyByAWholeTrack) {
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 400, kHeader);
    WriteSource(bytes);
    request.lines = Lines({0, 2});
    const Bytes mine = Filler(10);
    test::WriteFileBytes(Track(2), mine);

    // KeepExisting: refused at intake, naming the file; not even track 1 is made.
    request.options.existing = app::OutputReplace::KeepExisting;
    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Refused);
    EXPECT_EQ(page.Messages(),
              (std::vector<ShownMessage>{{SplitMessageFor(SplitMessageId::FileExists,
                                                          Track(2).string()).text,
                                          MessageIcon::Warning}}));
    EXPECT_EQ(page.Explanations(), (std::vector<FakePage::Explanation>{
                                       {Track(2), std::make_error_code(std::errc::file_exists)}}));
    EXPECT_EQ(OutFiles(), std::vector<fs::path>{Track(2)});

    // The page's way: a write of track 2 fails; the user's file stays whole.
    request.options.existing = app::OutputReplace::Replace;
    FakePage failing(kSplitIdleCaption);
    bool secondTrack = false;
    failing.OnStatus([&](const std::string& status) { secondTrack = status == SplitStatusText(2); });
    test::SetFileFaultHook([&](test::FileOp op) { return secondTrack && op == test::FileOp::Write; });
    EXPECT_EQ(SplitWorker(request, failing), RunOutcome::Failed);
    test::SetFileFaultHook(nullptr);
    EXPECT_EQ(failing.Messages(), std::vector<ShownMessage>{Message(SplitMessageId::CreationError)});
    ASSERT_EQ(failing.Explanations().size(), 1u);
    EXPECT_EQ(failing.Explanations()[0].file, Track(2));
    EXPECT_EQ(failing.Explanations()[0].reason, std::errc::io_error);
    EXPECT_EQ(OutFiles(), (std::vector<fs::path>{Track(1), Track(2)}));
    EXPECT_EQ(test::ReadFileBytes(Track(2)), mine);

    // A link at track 1's name is replaced by the track; its target stays.
    COUPILO_POSIX_ONLY(test::kNoSymbolicLinks);
    fs::remove(Track(1));
    const fs::path target = dir / "target.txt";
    test::WriteFileBytes(target, mine);
    fs::create_symlink(target, Track(1));
    FakePage page3(kSplitIdleCaption);
    EXPECT_EQ(SplitWorker(request, page3), RunOutcome::Completed);
    EXPECT_FALSE(fs::is_symlink(Track(1)));
    EXPECT_EQ(test::ReadFileBytes(Track(1)), Slice(bytes, 0, 400));
    EXPECT_EQ(test::ReadFileBytes(Track(2)), Slice(bytes, 400, 3000));
    EXPECT_EQ(test::ReadFileBytes(target), mine);
    EXPECT_EQ(test::ReadFileBytes(source), bytes);
}

// The command-line tool's stop: asked after each copy piece, it ends the run
// inside a long track, which is discarded with its hidden file.
TEST_F(SplitWorkerTest, AStopInsideATrackDiscardsItAndKeepsTheWholeOnes) {
    Bytes bytes = Filler(3000);
    Put(bytes, 0, kHeader);
    Put(bytes, 400, kHeader);
    WriteSource(bytes);
    // Track 2 runs over three copy pieces: the zeros of a hole after the frames.
    fs::resize_file(source, 2 * app::kCopyPieceBytes + 3000);
    request.lines = Lines({0, 2});
    page.StopNowFromAsk(2);  // track 1 is one piece; the stop comes inside track 2

    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Stopped);

    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(SplitMessageId::Stopped)});
    EXPECT_EQ(OutFiles(), std::vector<fs::path>{Track(1)});
    EXPECT_EQ(test::ReadFileBytes(Track(1)), Slice(bytes, 0, 400));
    EXPECT_EQ(page.CurrentCaption(), "Créer pistes");
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.WorkerDoneCount(), 1);
}

}  // namespace
}  // namespace coupilo::split
