/*
 * Exercises the search for the first MP3 frame at three levels: the windowed scan alone, the
 * analysis that stores its result in a property list, and the source check that adds a label or a
 * message. Input files are filler with frame chains, markers and ID3v2 tags at chosen offsets, or
 * come from lame; they are written to a scratch directory and opened again, so the expected
 * offsets follow from the layout. Some tests install a hook on file operations to count reads or
 * make one fail, and take it off once the scan has returned.
 */
#include "mp3/stream_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "mp3/frame_chain.h"
#include "mp3/frame_header.h"
#include "mp3/id3_tag.h"
#include "support/file_faults.h"
#include "support/host_command.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::mp3 {
namespace {

using test::Append;
using test::Bytes;
using test::HeaderFields;
using test::ScratchDir;

// Four frames in a row of one header: a stream's start as the scan confirms it.
// Free format, which has no length, steps 300 bytes.
Bytes Chain(FrameHeader word) {
    // The step includes the 4 header bytes, hence step - 4 of filler. For kLayerIII it is 144 *
    // 128000 / 44100 = 417, rounded down, so the headers stand at 0, 417, 834 and 1251 and the
    // chain takes 1668 bytes. A layout must leave that much room behind the offset it places a
    // chain at.
    const std::size_t step = FrameBytesOf(word).value_or(300);
    Bytes bytes;
    for (int i = 0; i < kChainFrames; ++i) {
        Append(bytes, test::HeaderBytes(word));
        Append(bytes, test::Filler(step - 4, static_cast<std::size_t>(i)));
    }
    return bytes;
}

const Bytes kLayerIII = Chain(0xFFFB9000);     // MPEG-1 Layer III, 128 kbps: 417-byte frames
const Bytes kLayerII = Chain(0xFFFD9000);
const Bytes kLayerI = Chain(0xFFFF9000);
const Bytes kFreeFormat = Chain(0xFFFB0000);
const Bytes kMpeg25 = Chain(0xFFE39000);       // index 9: 80 kbps
// A header on its own, as junk before a stream holds one now and then.
const Bytes kLone = test::HeaderBytes(0xFFFB9000);
const Bytes kXing{'X', 'i', 'n', 'g'};
const Bytes kVbri{'V', 'B', 'R', 'I'};

// Returns void because ASSERT_LE can be used only in a function that it may leave with a plain
// return. A failure leaves just this helper: the caller goes on with the bytes not placed. Without
// the check, std::copy would write past the end of the vector.
void Put(Bytes& file, std::size_t at, const Bytes& bytes) {
    ASSERT_LE(at + bytes.size(), file.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

// A file of `sizeBytes` filler bytes (no header, no marker) with `placed` bytes
// put at their offsets, later ones over earlier ones.
struct Placed {
    std::size_t at;
    Bytes bytes;
};
Bytes Layout(std::size_t sizeBytes, const std::vector<Placed>& placed) {
    Bytes file = test::Filler(sizeBytes);
    // The order of `placed` matters, as a marker listed after a chain overwrites part of a frame
    // body. With kLayerIII at 0, Xing at 500 falls inside the second frame (417 to 833) and leaves
    // all the headers whole, so the marker alone decides the outcome.
    for (const Placed& p : placed) {
        Put(file, p.at, p.bytes);
    }
    return file;
}

// A failed open is recorded with EXPECT, since ASSERT does not compile in a function that returns
// a value. The test then carries on with a default File, so later failures in it may only be a
// consequence of this one.
app::File Open(const std::filesystem::path& path) {
    std::optional<app::File> file = app::File::OpenForReading(path);
    EXPECT_TRUE(file) << path;
    return file ? std::move(*file) : app::File();
}

struct ScanCase {
    const char* name;
    Bytes file;
    AnalysisOutcome outcome;
    StreamFacts facts;  // when Found
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

// Compares just offset, index and rate, the facts that At() fills in; InfoFrameFacts covers
// version, sampling rate and channel mode. For a refusal the table leaves the facts empty and they
// are not looked at.
TEST_P(ScanTest, FindsTheFirstHeaderAcrossWindowSeams) {
    const ScanCase& c = GetParam();
    ScratchDir dir;
    test::WriteFileBytes(dir / "in.mp3", c.file);
    app::File file = Open(dir / "in.mp3");
    const FrameSearch search = ScanForFirstFrame(file);
    ASSERT_EQ(search.outcome, c.outcome);
    if (c.outcome == AnalysisOutcome::Found) {
        EXPECT_EQ(search.facts.firstFrameOffset, c.facts.firstFrameOffset);
        EXPECT_EQ(search.facts.bitRateIndex, c.facts.bitRateIndex);
        EXPECT_EQ(search.facts.bitRateKbps, c.facts.bitRateKbps);
        EXPECT_EQ(file.Position(), c.facts.firstFrameOffset);  // left at the header
    }
}

constexpr auto kFound = AnalysisOutcome::Found;
// Also the outcome for a VBRI marker. A marker refuses the file when it lies in the window of the
// first confirmed header, on either side of it, or in an earlier window: Xing at 1000 refuses a
// header at 1500, and so does Xing at 1999. It refuses without any header too. Case counts, and
// "Info" is no such marker.
constexpr auto kXingFound = AnalysisOutcome::XingFound;
// Depends on the first confirmed header. A lone Layer II header at 10 is passed over as junk when
// the Layer III stream starts at 600, while a whole Layer II chain at 10 refuses the file.
constexpr auto kNotLayerIII = AnalysisOutcome::NotLayerIII;
constexpr auto kNone = AnalysisOutcome::NoFrameFound;

// StreamFacts is filled in the order rate, index, offset, which differs from the parameter order
// here. The defaults are those of kLayerIII.
StreamFacts At(std::uint64_t offset, int kbps = 128, int index = 9) { return StreamFacts{kbps, index, offset}; }

// Windows start every 1000 bytes, and a 4-byte group belongs to the window it starts in, so a
// marker at 999 still counts for the first. A header needs its following frames, or a frame that
// ends with the file: 1000 + 417 = 1417. The lone header at 10 fails because 427 holds no header,
// while the stream at 20 goes on at 437. NearMissesSkipped spoils one field per header: a reserved
// version, bit rate index 15, a reserved emphasis.
INSTANTIATE_TEST_SUITE_P(
    StreamAnalysis, ScanTest,
    ::testing::Values(
        // Too short for a 4-byte group, even when the bytes begin a header.
        ScanCase{"Empty", {}, kNone, {}},
        ScanCase{"OneByte", {0xFF}, kNone, {}},
        ScanCase{"TwoBytes", {0xFF, 0xFB}, kNone, {}},
        ScanCase{"ThreeBytes", {0xFF, 0xFB, 0x90}, kNone, {}},
        ScanCase{"FourBytesAllHeader", kLone, kNone, {}},
        ScanCase{"NoHeaderShort", Layout(500, {}), kNone, {}},
        ScanCase{"NoHeaderOneFullWindow", Layout(1004, {}), kNone, {}},
        ScanCase{"NoHeaderManyWindows", Layout(5000, {}), kNone, {}},
        ScanCase{"NoHeaderEndsAtASeam", Layout(5004, {}), kNone, {}},
        ScanCase{"HeaderAt0", Layout(5000, {{0, kLayerIII}}), kFound, At(0)},
        ScanCase{"HeaderAt999", Layout(5000, {{999, kLayerIII}}), kFound, At(999)},
        ScanCase{"HeaderAt1000", Layout(5000, {{1000, kLayerIII}}), kFound, At(1000)},
        ScanCase{"HeaderAt1003", Layout(5000, {{1003, kLayerIII}}), kFound, At(1003)},
        ScanCase{"HeaderAt2000", Layout(5000, {{2000, kLayerIII}}), kFound, At(2000)},
        ScanCase{"File3500HeaderAt1200", Layout(3500, {{1200, kLayerIII}}), kFound, At(1200)},
        // A frame that ends where the file does needs no successor; the last
        // window of a file holds its header.
        ScanCase{"OneFrameEndingTheFile", Layout(1417, {{1000, kLone}}), kFound, At(1000)},
        ScanCase{"OneFrameEndingAFileOf2417", Layout(2417, {{2000, kLone}}), kFound, At(2000)},
        ScanCase{"LoneHeaderInTheLast4Bytes", Layout(2500, {{2496, kLone}}), kNone, {}},
        // A header that the frames after it do not confirm is junk: the scan
        // goes on to the stream, in the same window or a later one.
        ScanCase{"LoneHeaderOnly", Layout(5000, {{297, kLone}}), kNone, {}},
        ScanCase{"LoneHeaderBeforeTheStream", Layout(5000, {{297, kLone}, {2296, kLayerIII}}), kFound,
                 At(2296)},
        ScanCase{"LoneHeaderInTheStreamsWindow", Layout(5000, {{10, kLone}, {20, kLayerIII}}), kFound,
                 At(20)},
        ScanCase{"ChainBrokenAfterTwoFrames",
                 Layout(5000, {{100, Bytes(kLayerIII.begin(), kLayerIII.begin() + 834)}}), kNone, {}},
        ScanCase{"LoneLayerIIBeforeTheStream", Layout(5000, {{10, test::HeaderBytes(0xFFFD9000)},
                                                              {600, kLayerIII}}),
                 kFound, At(600)},
        ScanCase{"XingAt500", Layout(5000, {{0, kLayerIII}, {500, kXing}}), kXingFound, {}},
        ScanCase{"XingAt996", Layout(5000, {{0, kLayerIII}, {996, kXing}}), kXingFound, {}},
        ScanCase{"XingAt999", Layout(5000, {{0, kLayerIII}, {999, kXing}}), kXingFound, {}},
        // A marker from 1000 on lies in a window that is never read.
        ScanCase{"XingAt1000", Layout(5000, {{0, kLayerIII}, {1000, kXing}}), kFound, At(0)},
        ScanCase{"XingAt2500", Layout(5000, {{0, kLayerIII}, {2500, kXing}}), kFound, At(0)},
        ScanCase{"XingAt1000BeforeHeaderAt1500", Layout(5000, {{1000, kXing}, {1500, kLayerIII}}),
                 kXingFound, {}},
        ScanCase{"XingAfterHeaderInTheSecondWindow", Layout(5000, {{1500, kLayerIII}, {1999, kXing}}),
                 kXingFound, {}},
        // One frame that ends the file, in the last, short window.
        ScanCase{"XingInTheLast4BytesOfAShortWindow",
                 Layout(1500, {{1083, Bytes(kLayerIII.begin(), kLayerIII.begin() + 417)}, {1496, kXing}}),
                 kXingFound, {}},
        ScanCase{"XingOnlyNoHeader", Layout(1500, {{700, kXing}}), kXingFound, {}},
        // A marker in the junk before the stream, in a window read before it.
        ScanCase{"XingBeforeTheStreamsWindow", Layout(5000, {{200, kXing}, {2296, kLayerIII}}),
                 kXingFound, {}},
        // Fraunhofer's VBRI marker refuses like Xing, wherever the windows meet it.
        ScanCase{"VbriAt36", Layout(5000, {{0, kLayerIII}, {36, kVbri}}), kXingFound, {}},
        ScanCase{"VbriAt999", Layout(5000, {{0, kLayerIII}, {999, kVbri}}), kXingFound, {}},
        ScanCase{"VbriAt1000", Layout(5000, {{0, kLayerIII}, {1000, kVbri}}), kFound, At(0)},
        ScanCase{"VbriInOtherCase", Layout(5000, {{0, kLayerIII}, {36, {'v', 'b', 'r', 'i'}}}), kFound,
                 At(0)},
        ScanCase{"XingInOtherCase", Layout(5000, {{0, kLayerIII}, {100, {'x', 'i', 'n', 'g'}},
                                                   {200, {'X', 'I', 'N', 'G'}}, {300, {'x', 'I', 'n', 'G'}},
                                                   {400, {'I', 'n', 'f', 'o'}}}),
                 kFound, At(0)},
        ScanCase{"FirstHeaderLayerII", Layout(5000, {{10, kLayerII}, {500, kLone}}), kNotLayerIII, {}},
        ScanCase{"FirstHeaderLayerI", Layout(5000, {{1000, kLayerI}, {1004, kLone}}), kNotLayerIII, {}},
        ScanCase{"LayerIIIBeforeLayerII",
                 Layout(5000, {{10, kLayerIII}, {20, test::HeaderBytes(0xFFFD9000)}}), kFound, At(10)},
        ScanCase{"FreeFormat", Layout(5000, {{40, kFreeFormat}}), kFound, At(40, 0, 0)},
        ScanCase{"Mpeg25Index9", Layout(5000, {{40, kMpeg25}}), kFound, At(40, 80, 9)},
        ScanCase{"NearMissesSkipped",
                 Layout(5000, {{0, test::HeaderBytes(0xFFEB9000)}, {10, test::HeaderBytes(0xFFFBF000)},
                               {20, test::HeaderBytes(0xFFFB9002)}, {30, kMpeg25}}),
                 kFound, At(30, 80, 9)}),
    [](const auto& info) { return std::string(info.param.name); });

// When the first frame is an Info frame, the facts are the audio's: ffmpeg
// writes the Info frame at the smallest rate that holds it. The offset stays
// the first header's.
struct InfoFactsCase {
    const char* name;
    HeaderFields info;
    HeaderFields audio;
};
void PrintTo(const InfoFactsCase& c, std::ostream* os) { *os << c.name; }

class InfoFrameFacts : public ::testing::TestWithParam<InfoFactsCase> {};

// The tag takes 10 + 30 = 40 bytes, so the Info frame stands at 40. The facts combine two frames:
// rate, version, sampling rate and channel mode come from the audio header behind the Info frame,
// the offset from the Info frame itself. The checks of single fields are not redundant, because
// the expected whole is built by FactsOfHeader, and they would show a mistake there.
TEST_P(InfoFrameFacts, AreTheFirstAudioFramesAfterIt) {
    const InfoFactsCase& c = GetParam();
    ScratchDir dir;
    const Bytes tag = test::Id3v2Tag(test::Filler(30));
    Bytes bytes = tag;
    Append(bytes, test::InfoFrame(c.info));
    Append(bytes, test::CbrStream(c.audio, 5));
    test::WriteFileBytes(dir / "in.mp3", bytes);
    app::File file = Open(dir / "in.mp3");

    const FrameSearch search = ScanForFirstFrame(file);
    ASSERT_EQ(search.outcome, AnalysisOutcome::Found);
    const FrameHeader audio = test::HeaderWord(c.audio);
    EXPECT_EQ(search.facts, FactsOfHeader(audio, tag.size()));
    EXPECT_EQ(search.facts.bitRateKbps, BitRateKbpsOf(audio));
    EXPECT_EQ(search.facts.version, c.audio.version);
    EXPECT_EQ(search.facts.samplingRateIndex, c.audio.samplingIndex);
    EXPECT_EQ(search.facts.channelMode, c.audio.channelMode);
    EXPECT_EQ(file.Position(), tag.size());
}

// In the middle rows the two rates differ: index 5 against 1 is 64 against 32 kbps for MPEG-1, and
// index 4 against 3 is 32 against 24 kbps for MPEG-2. In the last row the rates agree and only the
// channel mode tells whose header was used.
INSTANTIATE_TEST_SUITE_P(
    StreamAnalysis, InfoFrameFacts,
    ::testing::Values(
        InfoFactsCase{"SameRate", {}, {}},
        InfoFactsCase{"Mpeg1At32kStereo", {.bitRateIndex = 5}, {.bitRateIndex = 1}},
        InfoFactsCase{"Mpeg2At24kMono",
                      {.version = MpegVersion::Mpeg2, .bitRateIndex = 4, .channelMode = 3},
                      {.version = MpegVersion::Mpeg2, .bitRateIndex = 3, .channelMode = 3}},
        InfoFactsCase{"Mpeg25At8k",
                      {.version = MpegVersion::Mpeg25, .bitRateIndex = 2, .samplingIndex = 2},
                      {.version = MpegVersion::Mpeg25, .bitRateIndex = 1, .samplingIndex = 2}},
        InfoFactsCase{"JointStereoAudioAfterAStereoInfoFrame", {}, {.channelMode = 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file without a header is read to its end once: one window read per 1000
// bytes, the last short one ending the scan. The reads of the ID3v2 probe are
// counted apart.
TEST(StreamAnalysis, ReadsAHeaderlessFileOnceToItsEnd) {
    // Pairs of file size and window reads. A window asks for 1004 bytes, but the next one starts
    // 1000 further on. So 1003 bytes make one short window, while 1004 fill the first and leave a
    // second of 4 bytes. With 5004 bytes the five windows from 0 to 4000 are full and a sixth, at
    // 5000, is short.
    const std::pair<std::size_t, int> cases[] = {{0, 1},    {3, 1},    {999, 1},  {1003, 1},
                                                 {1004, 2}, {1005, 2}, {5000, 5}, {5004, 6}};
    ScratchDir dir;
    for (const auto& [sizeBytes, windows] : cases) {
        test::WriteFileBytes(dir / "in.mp3", Layout(sizeBytes, {}));
        app::File file = Open(dir / "in.mp3");
        int reads = 0;
        // Returning false lets the operation go ahead, so this hook only counts. It holds a
        // reference to `reads`, a local of the loop body, and must be removed before that variable
        // goes out of scope.
        test::SetFileFaultHook([&](test::FileOp op) {
            reads += op == test::FileOp::Read ? 1 : 0;
            return false;
        });
        // Measures what the ID3v2 probe costs at this file size, so that the total can be reduced
        // to the window reads. The filler holds no header, hence no reads for confirming a chain
        // get into the count.
        SkipId3v2Tags(file, sizeBytes);
        const int probeReads = reads;
        const FrameSearch search = ScanForFirstFrame(file);
        test::SetFileFaultHook(nullptr);
        EXPECT_EQ(search.outcome, kNone) << sizeBytes;
        // The scan makes the same probe itself before its windows; the short
        // last window is followed by the one read call that answers the end.
        EXPECT_EQ(reads - 2 * probeReads, windows + (sizeBytes > 0 ? 1 : 0)) << sizeBytes << " bytes";
    }
}

// A read that fails is a file in which no frame is found.
TEST(StreamAnalysis, FailedReadOrSeekFindsNoFrame) {
    ScratchDir dir;
    test::WriteFileBytes(dir / "in.mp3", Layout(5000, {{1500, kLayerIII}}));
    for (test::FileOp failing : {test::FileOp::Read, test::FileOp::Seek}) {
        app::File file = Open(dir / "in.mp3");
        // Counts operations of the failing kind only, since && stops before the increment for the
        // others. The file holds a whole chain at 1500 that an undisturbed scan would find, so
        // kNone can come only from the fault.
        int calls = 0;
        // The second call of its kind: after the ID3v2 probe, in the scan.
        test::SetFileFaultHook([&](test::FileOp op) { return op == failing && ++calls == 2; });
        const FrameSearch search = ScanForFirstFrame(file);
        test::SetFileFaultHook(nullptr);
        EXPECT_EQ(search.outcome, kNone);
    }
}

// The property list as the program holds it: a head and the four pages.
class PropertyFixture : public ::testing::Test {
protected:
    // The head has key 0 and the pages have keys 4 to 7, with values that point into `pages`. The
    // subtraction turns the keys into indices 0 to 3, so the page keys must stay consecutive and
    // four in number. Tests compare the whole key sequence, which makes the order of insertion
    // count.
    void SetUp() override {
        list = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
        ASSERT_NE(list, nullptr);
        for (std::int32_t key = app::KEY_SPLIT_PAGE; key <= app::KEY_ABOUT_PAGE; ++key) {
            ASSERT_EQ(app::AddProperty(list, &pages[key - app::KEY_SPLIT_PAGE], nullptr, key,
                                       app::PropertyEntryName(key)),
                      1);
        }
    }
    void TearDown() override { app::DestroyPropertyList(list); }

    std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
        test::WriteFileBytes(dir / name, bytes);
        return dir / name;
    }
    // Opens the file anew on each call, so successive analyses in a test share nothing but `list`.
    AnalysisOutcome Analyse(const std::filesystem::path& path) {
        app::File file = Open(path);
        return FindFirstFrame(file, list);
    }

    std::vector<std::int32_t> Keys() const {
        std::vector<std::int32_t> keys;
        for (const app::PropertyEntry* e = list; e != nullptr; e = e->next) {
            keys.push_back(e->key);
        }
        return keys;
    }
    // The three stream values, kbps, index, offset; -1 for a missing one.
    std::vector<app::StreamValue> Stream() const {
        // Gives rate, index, offset, whereas the list itself holds index, rate, offset. The -1
        // keeps a missing entry apart from a stored 0, which is what free format gives for rate
        // and index.
        std::vector<app::StreamValue> values;
        for (auto key : {app::KEY_BIT_RATE, app::KEY_BIT_RATE_INDEX, app::KEY_FIRST_FRAME}) {
            const auto* value = static_cast<const app::StreamValue*>(app::FindProperty(list, key));
            values.push_back(value != nullptr ? *value : -1);
        }
        return values;
    }
    // Checks nothing when the list holds no stream entry, so it is called after Keys() has shown
    // that they are there. The range comparison relies on the three stream keys being consecutive.
    void ExpectStreamEntriesWellFormed() const {
        for (const app::PropertyEntry* e = list; e != nullptr; e = e->next) {
            if (e->key >= app::KEY_BIT_RATE && e->key <= app::KEY_FIRST_FRAME) {
                EXPECT_EQ(e->release, &app::ReleaseStreamProperty) << e->key;
                EXPECT_STREQ(e->name, app::PropertyEntryName(e->key));
            }
        }
    }

    ScratchDir dir;
    app::PropertyList* list = nullptr;
    int pages[4] = {};
    // The head, the four pages, then the stream keys in the order they are stored: 2 for the
    // index, 1 for the rate, 3 for the offset.
    const std::vector<std::int32_t> kAfterAnalysis{0, 4, 5, 6, 7, 2, 1, 3};
    const std::vector<std::int32_t> kPagesOnly{0, 4, 5, 6, 7};
};

// Runs three analyses on one list. The key sequence must stay the same after the second and third,
// which shows that a stored value is replaced under its key; an entry added beside the old one
// would lengthen Keys().
TEST_F(PropertyFixture, StoresIndexRateAndOffsetInThatOrder) {
    const auto path = Write("a.mp3", Layout(5000, {{1200, kLayerIII}}));
    ASSERT_EQ(Analyse(path), kFound);
    EXPECT_EQ(Keys(), kAfterAnalysis);
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{128, 9, 1200}));
    ExpectStreamEntriesWellFormed();

    // Again: still one entry per key, same values.
    ASSERT_EQ(Analyse(path), kFound);
    EXPECT_EQ(Keys(), kAfterAnalysis);
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{128, 9, 1200}));

    // Another file replaces all three.
    const auto other = Write("b.mp3", Layout(5000, {{7, kMpeg25}}));
    ASSERT_EQ(Analyse(other), kFound);
    EXPECT_EQ(Keys(), kAfterAnalysis);
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{80, 9, 7}));
    ExpectStreamEntriesWellFormed();
}

// The files cover each outcome other than Found, and go through twice. On a list without stream
// entries, a partial store would show as an extra key. After an accepted file, the address of the
// stored offset is compared too, since equal values alone could not tell a replaced entry from an
// untouched one.
TEST_F(PropertyFixture, RefusalsLeaveTheListUnchanged) {
    // Before any accepted file: nothing is stored.
    const auto xing = Write("xing.mp3", Layout(5000, {{0, kLayerIII}, {500, kXing}}));
    const auto layerII = Write("layer2.mp3", Layout(5000, {{0, kLayerII}}));
    const auto empty = Write("empty.mp3", {});
    for (const auto& refused : {xing, layerII, empty}) {
        EXPECT_NE(Analyse(refused), kFound) << refused;
        EXPECT_EQ(Keys(), kPagesOnly);
    }
    // After an accepted one: its values, and their very allocations, stay.
    ASSERT_EQ(Analyse(Write("good.mp3", Layout(5000, {{40, kFreeFormat}}))), kFound);
    const void* before = app::FindProperty(list, app::KEY_FIRST_FRAME);
    for (const auto& refused : {xing, layerII, empty}) {
        EXPECT_NE(Analyse(refused), kFound) << refused;
        EXPECT_EQ(Keys(), kAfterAnalysis);
        EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{0, 0, 40}));
        EXPECT_EQ(app::FindProperty(list, app::KEY_FIRST_FRAME), before);
    }
}

// The leading ID3v2 tags are stepped over; windows run 1000 bytes apart from
// the first byte after them, and the first-frame offset counts from the file's
// start.
class Id3v2Fixture : public PropertyFixture {};

const Bytes kStream = test::CbrStream(HeaderFields{}, 20, true);

// Puts the tags in front in the given order with nothing between them, so the audio begins at the
// sum of their sizes, which is the offset the tests expect.
Bytes WithLeading(std::initializer_list<Bytes> tags, const Bytes& audio) {
    Bytes file;
    for (const Bytes& tag : tags) {
        Append(file, tag);
    }
    Append(file, audio);
    return file;
}

// Taken at face value, the false sync would be the first header and refuse the file as
// NotLayerIII. The assertions ahead of the analysis make sure that these 4 bytes do pass the
// header test and do occur in the tag, as the test would otherwise prove nothing.
TEST_F(Id3v2Fixture, TagHoldingAFalseLayerISyncIsSkipped) {
    const Bytes body = test::Id3v2Utf16TitleBody("Title", 300);
    ASSERT_TRUE(IsFrameHeader(0xFFFE5400) && LayerBitsOf(0xFFFE5400) == 3) << "FF FE 54 00 is Layer I";
    const Bytes tag = test::Id3v2Tag(body, false, 3);
    const Bytes falseSync = test::HeaderBytes(0xFFFE5400);
    ASSERT_NE(std::search(tag.begin(), tag.end(), falseSync.begin(), falseSync.end()), tag.end());

    ASSERT_EQ(Analyse(Write("tagged.mp3", WithLeading({tag}, kStream))), kFound);
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{128, 9, static_cast<app::StreamValue>(tag.size())}));

    // The same bytes with a size byte that is not syncsafe are no tag: scanned,
    // and the false sync, which no frame follows, is passed over.
    Bytes broken = tag;
    // Each size byte of an ID3v2 header carries 7 bits and keeps its top bit clear. Setting that
    // bit makes the size invalid but leaves the number of bytes as it was, so the stream starts at
    // the same offset as before.
    broken[9] |= 0x80;
    EXPECT_EQ(Analyse(Write("broken.mp3", WithLeading({broken}, kStream))), kFound);
    EXPECT_EQ(Stream()[2], static_cast<app::StreamValue>(broken.size()));
}

// The size field of an ID3v2.4 tag counts neither the 10-byte header nor the 10-byte footer, so a
// skip has to add both, as the size check on the second tag does. The skip must also look for
// another tag where the first one ends.
TEST_F(Id3v2Fixture, SkipsTagsInARowAndTheFooter) {
    const Bytes first = test::Id3v2Tag(test::Id3v2Utf16TitleBody("Tt", 20), false, 3);
    const Bytes second = test::Id3v2Tag(test::Id3v2Utf16TitleBody("Title", 40), true, 4);
    ASSERT_EQ(second.size(), 10 + test::Id3v2Utf16TitleBody("Title", 40).size() + 10);
    ASSERT_EQ(Analyse(Write("two.mp3", WithLeading({first, second}, kStream))), kFound);
    EXPECT_EQ(Stream()[2], static_cast<app::StreamValue>(first.size() + second.size()));
}

TEST_F(Id3v2Fixture, TagClaimingPastTheEndIsScannedLikeAnyBytes) {
    const Bytes body = test::Id3v2Utf16TitleBody("Title");
    // The claim of 1 << 20 = 1048576 bytes reaches far beyond a file of 20 short frames, so the
    // tag is not stepped over. The scan then meets the stream where the real tag bytes end, and
    // the claimed size leaves no trace in the offset.
    const Bytes tag = test::Id3v2Tag(body, false, 3, 1u << 20);  // claims 1 MiB
    EXPECT_EQ(Analyse(Write("liar.mp3", WithLeading({tag}, kStream))), kFound);
    EXPECT_EQ(Stream()[2], static_cast<app::StreamValue>(tag.size()));
}

TEST_F(Id3v2Fixture, WindowsStartAfterTheTags) {
    // With a 300-byte tag the windows start at 300 and 1300. A marker at start + 999 = 1299 shares
    // the first window with the header at 300 and refuses the file. Windows counted from the
    // file's start would put it in the one at 1000, and the header would be accepted before that
    // was read.
    const Bytes tag = test::Id3v2Tag(test::Filler(290), false, 4);  // 300 bytes
    const std::size_t start = tag.size();
    auto file = [&](std::vector<Placed> placed) {
        Bytes bytes = tag;
        Append(bytes, Layout(3000, placed));
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        AnalysisOutcome outcome;
        // Counts from the start of the file, tag included; for a refusal it is not compared.
        std::uint64_t offset;
    };
    const Case cases[] = {
        {"HeaderAt999", file({{999, kLayerIII}}), kFound, start + 999},
        {"HeaderAt1000", file({{1000, kLayerIII}}), kFound, start + 1000},
        {"XingAt999", file({{0, kLayerIII}, {999, kXing}}), kXingFound, 0},
        {"XingAt1000", file({{0, kLayerIII}, {1000, kXing}}), kFound, start},
    };
    for (const Case& c : cases) {
        const auto path = Write(std::string(c.name) + ".mp3", c.bytes);
        app::File in = Open(path);
        const FrameSearch search = ScanForFirstFrame(in);
        EXPECT_EQ(search.outcome, c.outcome) << c.name;
        if (c.outcome == kFound) {
            EXPECT_EQ(search.facts.firstFrameOffset, c.offset) << c.name;
        }
    }
}

// Files as lame writes them with the tags people's files carry: a UTF-16 title
// (its byte-order mark and 'T' read FF FE 54 00) and cover art (JPEG markers).
struct LameTagCase {
    const char* name;
    std::string options;
    bool cover;
};
void PrintTo(const LameTagCase& c, std::ostream* os) { *os << c.name; }

class LameTagTest : public PropertyFixture, public ::testing::WithParamInterface<LameTagCase> {};

TEST_P(LameTagTest, AcceptsTheFileAtItsFirstFrame) {
    std::string options = GetParam().options;
    if (GetParam().cover) {
        const auto jpeg = test::MakeCoverJpeg(dir.Path());
        ASSERT_TRUE(jpeg);
        // The leading blank separates the added option from those already in the string.
        options += " --ti " + test::HostShellPath(*jpeg);
    }
    const auto path = test::MakeLameMp3(dir.Path(), {.name = "tagged.mp3", .seconds = 1.0, .lameOptions = options});
    ASSERT_TRUE(path);
    const Bytes bytes = test::ReadFileBytes(*path);
    ASSERT_GE(bytes.size(), 10u);
    ASSERT_EQ(std::memcmp(bytes.data(), "ID3", 3), 0);
    // The size is four bytes of 7 bits, highest first, and leaves out the 10-byte header. Size
    // bytes 0, 0, 2, 1 would mean 2 * 128 + 1 = 257, and the audio would start at 267.
    const std::size_t tagBytes = 10 + ((std::size_t{bytes[6]} << 21) | (std::size_t{bytes[7]} << 14) |
                                       (std::size_t{bytes[8]} << 7) | bytes[9]);
    ASSERT_LT(tagBytes, bytes.size());
    // Searches the tag for a 4-byte group that passes as a header of a layer other than III, whose
    // layer bits are 1. If lame wrote none, the file could not show that false syncs are skipped,
    // so that fails the test. The bound p + 4 <= tagBytes keeps the group inside the tag.
    bool falseSync = false;
    for (std::size_t p = 0; p + 4 <= tagBytes && !falseSync; ++p) {
        falseSync = IsFrameHeader(ReadFrameHeader(&bytes[p])) && LayerBitsOf(ReadFrameHeader(&bytes[p])) != 1;
    }
    ASSERT_TRUE(falseSync) << "the tag should hold bytes that pass the header test";

    ASSERT_EQ(Analyse(*path), kFound);
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{128, 9, static_cast<app::StreamValue>(tagBytes)}));
    // The first frame is lame's "Info" frame; the analysis does not step over it.
    EXPECT_TRUE(IsInfoFrame(bytes.data() + tagBytes, bytes.size() - tagBytes));
}

INSTANTIATE_TEST_SUITE_P(
    StreamAnalysis, LameTagTest,
    ::testing::Values(LameTagCase{"Utf16Title", "--id3v2-only --id3v2-utf16 --tt 'Test tone'", false},
                      LameTagCase{"CoverArt", "--id3v2-only", true}),
    [](const auto& info) { return std::string(info.param.name); });

// No tag option is given, and the offset of 0 shows that the file begins with its first frame. The
// index reveals which rate table was used: 64 kbps is index 8 for MPEG-2 but index 5 for MPEG-1.
TEST_F(Id3v2Fixture, AcceptsAnUntaggedLameFileAtOffsetZero) {
    const auto path = test::MakeLameMp3(dir.Path(), {.name = "plain.mp3", .seconds = 1.0,
                                                     .bitRateKbps = 64, .sampleRateHz = 22050,
                                                     .mono = true, .lameOptions = ""});
    ASSERT_TRUE(path);
    ASSERT_EQ(Analyse(*path), kFound);
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{64, 8, 0}));  // MPEG-2 table: index 8
}

// A variable-bit-rate file carries "Xing" in its first frame, as lame writes it
// and as the builder makes it; a constant-bit-rate "Info" frame is accepted.
TEST_F(Id3v2Fixture, RefusesVariableBitRateFirstFrames) {
    const auto vbr = test::MakeLameMp3(dir.Path(), {.name = "vbr.mp3", .seconds = 1.0, .lameOptions = "-V 5"});
    ASSERT_TRUE(vbr);
    EXPECT_EQ(Analyse(*vbr), kXingFound);

    // The frames behind this one are of constant bit rate, so the refusal comes from the marker
    // alone. The same stream behind an "Info" frame is accepted, with offset 0 because the Info
    // frame counts as the first frame.
    Bytes built = test::InfoFrame(HeaderFields{}, "Xing");
    Append(built, kStream);
    EXPECT_EQ(Analyse(Write("xing-frame.mp3", built)), kXingFound);

    Bytes info = test::InfoFrame(HeaderFields{}, "Info");
    Append(info, kStream);
    ASSERT_EQ(Analyse(Write("info-frame.mp3", info)), kFound);
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{128, 9, 0}));
    EXPECT_EQ(Keys(), kAfterAnalysis);
}

struct MessageCase {
    AnalysisOutcome outcome;
    const char* text;
    app::MessageIcon icon;
};
// Serves both the printed values and the test name suffixes. GoogleTest needs those suffixes to be
// unique and made of letters, digits and underscores, so a new outcome needs a case of its own:
// "?" is not a valid suffix. With no default in the switch, compilers can warn about an enumerator
// that has none.
const char* OutcomeName(AnalysisOutcome outcome) {
    switch (outcome) {
        case AnalysisOutcome::Found: return "Found";
        case AnalysisOutcome::XingFound: return "XingFound";
        case AnalysisOutcome::NotLayerIII: return "NotLayerIII";
        case AnalysisOutcome::NoFrameFound: return "NoFrameFound";
    }
    return "?";
}
void PrintTo(const MessageCase& c, std::ostream* os) { *os << OutcomeName(c.outcome); }

class AnalysisMessageTest : public ::testing::TestWithParam<MessageCase> {};

// The comparison is exact, down to spacing and spelling, so a change of wording has to be made in
// the table below as well.
TEST_P(AnalysisMessageTest, HasTheExactTextAndIcon) {
    const UserMessage message = AnalysisMessage(GetParam().outcome);
    EXPECT_EQ(message.text, GetParam().text);
    EXPECT_EQ(message.icon, GetParam().icon);
}

// A hex escape takes in every hex digit that follows it, so \xA9 directly before "couper" would
// swallow the c. Closing the literal and opening a new one ends the escape, and these splits must
// stay when the text is edited. Found has an empty text and no icon.
INSTANTIATE_TEST_SUITE_P(
    StreamAnalysis, AnalysisMessageTest,
    ::testing::Values(
        MessageCase{kXingFound,
                    "Le fichier mp3 que vous voulez d\xC3\xA9" "couper ne peut l'\xC3\xAA" "tre parce qu'il est "
                    "un fichier bitrate VBR .  Utilsez seulement des mp3 \xC3\xA0 bitrate fixe .",
                    app::MessageIcon::Warning},
        MessageCase{kNotLayerIII,
                    "Le MP3 s\xC3\xA9lectionn\xC3\xA9 pour d\xC3\xA9" "coupage ne peut l'\xC3\xAA" "tre parce "
                    "qu'il n'est pas un au bon format   .",
                    app::MessageIcon::Warning},
        MessageCase{kNone,
                    "Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut \xC3\xAA" "tre ouvert "
                    "illico .",
                    app::MessageIcon::Information},
        MessageCase{kFound, "", app::MessageIcon::None}),
    [](const auto& info) { return std::string(OutcomeName(info.param.outcome)); });

class CheckSourceTest : public PropertyFixture {};

TEST_F(CheckSourceTest, AcceptedFileGivesFactsAndLabel) {
    // The result is checked in two places: the report handed to the caller and the values left in
    // the list. Both must give the offset 999.
    const SourceReport report = CheckSource(Write("a.mp3", Layout(5000, {{999, kLayerIII}})), list);
    EXPECT_TRUE(report.accepted);
    EXPECT_EQ(report.outcome, kFound);
    EXPECT_EQ(report.bitRateLabel, "Bit Rate: 128 kbps");
    EXPECT_EQ(report.facts.firstFrameOffset, 999u);
    EXPECT_TRUE(report.message.text.empty());
    EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{128, 9, 999}));

    // A free-format header states no bit rate, so the label shows 0 kbps, and the file is accepted
    // all the same.
    const SourceReport free = CheckSource(Write("free.mp3", Layout(5000, {{0, kFreeFormat}})), list);
    EXPECT_TRUE(free.accepted);
    EXPECT_EQ(free.bitRateLabel, "Bit Rate: 0 kbps");
}

TEST_F(CheckSourceTest, RefusedFileGivesItsMessageAndKeepsTheOldFacts) {
    // Leaves 128, 9, 5 in the list as the values that each refusal below must not touch. Expected
    // text and icon come from AnalysisMessage, whose wording has its own test, so this one checks
    // only that the report carries the message belonging to its outcome.
    ASSERT_TRUE(CheckSource(Write("a.mp3", Layout(5000, {{5, kLayerIII}})), list).accepted);
    const std::pair<Bytes, AnalysisOutcome> refused[] = {
        {Layout(5000, {{0, kLayerIII}, {999, kXing}}), kXingFound},
        {Layout(5000, {{0, kLayerI}}), kNotLayerIII},
        {Bytes{0xFF, 0xFB, 0x90}, kNone},
    };
    for (const auto& [bytes, outcome] : refused) {
        const SourceReport report = CheckSource(Write("refused.mp3", bytes), list);
        EXPECT_FALSE(report.accepted);
        EXPECT_EQ(report.outcome, outcome);
        EXPECT_EQ(report.message.text, AnalysisMessage(outcome).text);
        EXPECT_EQ(report.message.icon, AnalysisMessage(outcome).icon);
        EXPECT_TRUE(report.bitRateLabel.empty());
        EXPECT_EQ(Keys(), kAfterAnalysis);
        EXPECT_EQ(Stream(), (std::vector<app::StreamValue>{128, 9, 5}));
    }
}

TEST_F(CheckSourceTest, UnopenableFileIsSilentAndChangesNothing) {
    // The directory is a path that exists and still does not open as a file. Both paths differ
    // from a file that opens but holds no frame: that one brings the kNone text with its
    // Information icon, while here the text is empty and the icon None. The outcome field is not
    // checked.
    std::filesystem::create_directory(dir / "folder");
    for (const auto& path : {dir / "missing.mp3", dir / "folder"}) {
        const SourceReport report = CheckSource(path, list);
        EXPECT_FALSE(report.accepted) << path;
        EXPECT_TRUE(report.message.text.empty()) << path;
        EXPECT_EQ(report.message.icon, app::MessageIcon::None);
        EXPECT_EQ(Keys(), kPagesOnly);
    }
}

}  // namespace
}  // namespace coupilo::mp3
