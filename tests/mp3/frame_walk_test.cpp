#include "mp3/frame_walk.h"

#include <gtest/gtest.h>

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
