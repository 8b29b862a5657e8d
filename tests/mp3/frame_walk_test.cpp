#include "mp3/frame_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mp3/side_info.h"
#include "support/file_faults.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::mp3 {
namespace {

using test::Bytes;
using test::HeaderFields;

struct Walk {
    FrameWalkResult result;
    std::vector<WalkedFrame> frames;
};

Walk WalkFile(const Bytes& bytes, std::uint64_t from, std::uint64_t stopAt, std::uint64_t end) {
    test::ScratchDir dir;
    test::WriteFileBytes(dir / "s.mp3", bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / "s.mp3");
    EXPECT_TRUE(file);
    Walk walk;
    walk.result = WalkFrames(*file, from, stopAt, end, test::HeaderWord(HeaderFields{}),
                             [&](const WalkedFrame& f) { walk.frames.push_back(f); });
    return walk;
}

// 300 frames of 417 and 418 bytes (beyond one 64 KiB window), a patch of junk
// after frame 100, a frame of another sampling rate after frame 200, and a last
// frame cut short.
struct Fixture {
    Bytes bytes;
    std::vector<std::uint64_t> offsets;  // of the stream's frames
};

Fixture MakeStream() {
    Fixture f;
    HeaderFields other;
    other.samplingIndex = 1;  // 48 kHz
    for (std::size_t i = 0; i < 300; ++i) {
        if (i == 100) {
            test::Append(f.bytes, test::Filler(37));
        }
        if (i == 200) {
            test::Append(f.bytes, test::Frame(other));
        }
        HeaderFields fields;
        fields.padding = i % 3 == 0;
        Bytes frame = test::Frame(fields, i);
        frame[4] = static_cast<std::uint8_t>(i);  // main_data_begin: (i mod 256) x 2, in 9 bits
        frame[5] = 0;
        f.offsets.push_back(f.bytes.size());
        test::Append(f.bytes, frame);
    }
    f.bytes.resize(f.bytes.size() - 10);  // the last frame cut short
    return f;
}

TEST(FrameWalk, FollowsTheFramesOfTheStreamAndStepsOverAnythingElse) {
    const Fixture f = MakeStream();
    const Walk walk = WalkFile(f.bytes, 0, f.bytes.size(), f.bytes.size());
    EXPECT_FALSE(walk.result.readError);
    ASSERT_EQ(walk.result.frameCount, 299u);
    ASSERT_EQ(walk.frames.size(), 299u);
    for (std::size_t i = 0; i < walk.frames.size(); ++i) {
        EXPECT_EQ(walk.frames[i].offsetBytes, f.offsets[i]) << i;
        EXPECT_EQ(walk.frames[i].lengthBytes, i % 3 == 0 ? 418u : 417u);
        EXPECT_EQ(walk.frames[i].mainDataBegin, static_cast<std::uint32_t>(i % 256) * 2) << i;
    }
    // The cut-short frame and what follows belong to the last part.
    EXPECT_EQ(walk.result.stoppedAtBytes, f.bytes.size());
}

TEST(FrameWalk, StopsAtTheFirstFrameAtOrAfterTheStop) {
    const Fixture f = MakeStream();
    // A stop inside frame 150: frame 151 is where the next part begins.
    const Walk walk = WalkFile(f.bytes, f.offsets[50], f.offsets[150] + 3, f.bytes.size());
    EXPECT_EQ(walk.result.frameCount, 101u);
    EXPECT_EQ(walk.result.stoppedAtBytes, f.offsets[151]);
    // A stop right on a frame.
    EXPECT_EQ(WalkFile(f.bytes, 0, f.offsets[7], f.bytes.size()).result.stoppedAtBytes, f.offsets[7]);
}

// Streams whose headers change from frame to frame in the ways that matter to a
// walk that reuses one frame's answers for the next: padding in an irregular
// pattern, the bit rate, the CRC and channel bits, and words at a frame's place
// that are no frame of the stream (a reserved emphasis, free format, another
// sampling rate or version), with a fake header inside a frame's data.
struct ChangingStream {
    const char* name;
    HeaderFields stream;  // the walk's stream
    std::vector<HeaderFields> frames;
};
void PrintTo(const ChangingStream& c, std::ostream* out) { *out << c.name; }

std::vector<HeaderFields> Frames(HeaderFields base, std::size_t count,
                                 void (*vary)(HeaderFields&, std::size_t)) {
    std::vector<HeaderFields> frames;
    for (std::size_t i = 0; i < count; ++i) {
        HeaderFields f = base;
        vary(f, i);
        frames.push_back(f);
    }
    return frames;
}

HeaderFields Mpeg2() {
    HeaderFields f;
    f.version = MpegVersion::Mpeg2;
    f.bitRateIndex = 4;  // 32 kbps at 22.05 kHz
    return f;
}

HeaderFields Mpeg25() {
    HeaderFields f;
    f.version = MpegVersion::Mpeg25;
    f.bitRateIndex = 1;  // 8 kbps at 11.025 kHz
    f.channelMode = 3;
    return f;
}

// Padding set where the bits of i x 2654435761 say, in no period a walk could guess.
void IrregularPadding(HeaderFields& f, std::size_t i) { f.padding = ((i * 2654435761u) >> 13) % 3 == 0; }

const ChangingStream kChangingStreams[] = {
    {"IrregularPadding", {}, Frames({}, 400, IrregularPadding)},
    {"Mpeg2IrregularPadding", Mpeg2(), Frames(Mpeg2(), 400, IrregularPadding)},
    {"Mpeg25IrregularPadding", Mpeg25(), Frames(Mpeg25(), 400, IrregularPadding)},
    {"BitRateChangesAndComesBack", {}, Frames({}, 400, [](HeaderFields& f, std::size_t i) {
         IrregularPadding(f, i);
         f.bitRateIndex = i < 100 ? 9 : i < 180 ? 11 : i < 181 ? 1 : i < 300 ? 14 : 9;
     })},
    {"CrcAndChannelBitsChange", {}, Frames({}, 300, [](HeaderFields& f, std::size_t i) {
         IrregularPadding(f, i);
         f.crc = i % 7 < 3;
         f.channelMode = static_cast<int>(i / 5 % 4);
     })},
    {"WordsThatAreNoFrameOfTheStream", {}, Frames({}, 300, [](HeaderFields& f, std::size_t i) {
         IrregularPadding(f, i);
         if (i == 50) {
             f.emphasis = 2;  // reserved: not a header, though its length bits are a frame's
         } else if (i == 90) {
             f.bitRateIndex = 0;  // free format
         } else if (i == 130) {
             f.samplingIndex = 1;  // 48 kHz
         } else if (i == 170) {
             f.version = MpegVersion::Mpeg2;
         } else if (i == 210) {
             f.bitRateIndex = 15;
         }
     })},
};

// The stream's bytes: each frame of its fields (a word that is no frame of the
// stream followed by filler of a frame's length), main_data_begin varied, and a
// copy of a real header inside the data of two frames in every 40 (one of them
// right after each word that is no frame, where the walk looks byte by byte).
Bytes StreamBytes(const ChangingStream& c) {
    Bytes bytes;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        HeaderFields fields = c.frames[i];
        const FrameHeader word = test::HeaderWord(fields);
        HeaderFields framed = fields;
        framed.emphasis = 0;
        if (framed.bitRateIndex == 0 || framed.bitRateIndex == 15) {
            framed.bitRateIndex = 9;
        }
        Bytes frame = test::Frame(framed, i);
        const Bytes header = test::HeaderBytes(word);
        std::copy(header.begin(), header.end(), frame.begin());
        const std::size_t side = SideInfoOffset(word);
        frame[side] = static_cast<std::uint8_t>(i * 37);
        if (i % 40 == 7 || i % 40 == 10) {
            const Bytes fake = test::HeaderBytes(c.stream);
            std::copy(fake.begin(), fake.end(), frame.begin() + 20);
        }
        test::Append(bytes, frame);
    }
    return bytes;
}

// The walk as the stream defines it: every word read and judged on its own.
Walk WalkHeaderByHeader(const Bytes& bytes, std::uint64_t from, std::uint64_t stopAt, FrameHeader stream) {
    Walk walk;
    std::uint64_t at = from;
    while (at < stopAt && at + 4 <= bytes.size()) {
        const FrameHeader w = ReadFrameHeader(bytes.data() + at);
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(w);
        if (!IsFrameOfStream(w, stream) || !length) {
            ++at;
            continue;
        }
        if (at + *length > bytes.size()) {
            break;
        }
        const std::size_t probe = std::min<std::size_t>(8, bytes.size() - at);
        walk.frames.push_back(
            {at, w, *length, MainDataBegin(bytes.data() + at, probe).value_or(0)});
        at += *length;
    }
    walk.result.frameCount = walk.frames.size();
    walk.result.stoppedAtBytes = at >= stopAt ? at : bytes.size();
    return walk;
}

class FrameWalkOfChangingStream : public ::testing::TestWithParam<ChangingStream> {};

TEST_P(FrameWalkOfChangingStream, FindsTheFramesThatAHeaderByHeaderReadingFinds) {
    const ChangingStream& c = GetParam();
    const Bytes bytes = StreamBytes(c);
    const FrameHeader stream = test::HeaderWord(c.stream);
    test::ScratchDir dir;
    test::WriteFileBytes(dir / "s.mp3", bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / "s.mp3");
    ASSERT_TRUE(file);
    const std::uint64_t size = bytes.size();
    // Whole, from inside a frame, and parts that stop inside frames near the changes.
    const std::pair<std::uint64_t, std::uint64_t> parts[] = {
        {0, size}, {3, size}, {0, size / 3}, {size / 3 - 1, size / 2 + 17}, {size / 2, size - 100},
        {0, 1}, {size - 50, size}};
    for (const auto& [from, stopAt] : parts) {
        SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(stopAt));
        const Walk expected = WalkHeaderByHeader(bytes, from, stopAt, stream);
        Walk walked;
        walked.result = WalkFrames(*file, from, stopAt, size, stream,
                                   [&](const WalkedFrame& f) { walked.frames.push_back(f); });
        EXPECT_FALSE(walked.result.readError);
        EXPECT_EQ(walked.result.frameCount, expected.result.frameCount);
        EXPECT_EQ(walked.result.stoppedAtBytes, expected.result.stoppedAtBytes);
        ASSERT_EQ(walked.frames.size(), expected.frames.size());
        for (std::size_t i = 0; i < walked.frames.size(); ++i) {
            const WalkedFrame& a = walked.frames[i];
            const WalkedFrame& b = expected.frames[i];
            ASSERT_EQ(std::tie(a.offsetBytes, a.header, a.lengthBytes, a.mainDataBegin),
                      std::tie(b.offsetBytes, b.header, b.lengthBytes, b.mainDataBegin))
                << "frame " << i;
        }
    }
    // The reading is the stream's, not the fields': the changes give other frames.
    EXPECT_GT(WalkHeaderByHeader(bytes, 0, size, stream).frames.size(), c.frames.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(FrameWalk, FrameWalkOfChangingStream, ::testing::ValuesIn(kChangingStreams),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameWalk, AFailedReadIsReported) {
    const Fixture f = MakeStream();
    test::ScratchDir dir;
    test::WriteFileBytes(dir / "s.mp3", f.bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / "s.mp3");
    ASSERT_TRUE(file);
    // The first read fails: nothing is visited and the walk says so.
    const std::uint64_t from = f.offsets[10];
    int reads = 0;
    int visited = 0;
    test::ScopedFileFaults faults([&](test::FileOp op) { return op == test::FileOp::Read && ++reads == 1 ? 5 : 0; });
    const FrameWalkResult result = WalkFrames(*file, from, f.bytes.size(), f.bytes.size(),
                                              test::HeaderWord(HeaderFields{}),
                                              [&](const WalkedFrame&) { ++visited; });
    EXPECT_TRUE(result.readError);
    EXPECT_EQ(visited, 0);
}

}  // namespace
}  // namespace coupilo::mp3
