#pragma once
// A description of a file's MPEG audio stream, whatever its rate mode: where
// the tags and the audio lie, the format of the first audio frame, the header
// frame an encoder put first, and the ID3v1 trailer's fields. It decides
// nothing about splitting (the source check does); the join's format check and
// the command line's probe read it.
#include <cstdint>
#include <optional>
#include <string>

#include "app/file.h"
#include "mp3/frame_header.h"
#include "mp3/id3_tag.h"

namespace coupilo::mp3 {

// How far past the leading ID3v2 tags the first Layer III frame is looked for.
inline constexpr std::uint64_t kLayerIIISearchBytes = std::uint64_t{1} << 20;

enum class StreamReportStatus {
    Described,    // a Layer III frame was found, the facts below hold
    NoLayerIII,   // no Layer III frame followed by another (or by the audio end)
    ReadError,
};

// A Xing, Info or VBRI header frame: no audio, the whole stream's counts.
struct HeaderFrameFacts {
    std::string kind;                    // "Xing", "Info" or "VBRI"
    std::optional<std::uint32_t> frames;  // when the frame carries them
    std::optional<std::uint32_t> bytes;
    std::string encoder;                 // e.g. "LAME3.100"; empty when none is named
};

struct StreamReport {
    StreamReportStatus status = StreamReportStatus::NoLayerIII;
    std::uint64_t sizeBytes = 0;
    std::uint64_t id3v2Bytes = 0;         // of the leading ID3v2 tags
    std::uint64_t firstFrameOffset = 0;   // the first Layer III frame, header frame or not
    std::uint64_t audioStartOffset = 0;   // after a header frame
    std::uint64_t audioEndOffset = 0;     // before the ID3v1 trailer
    FrameHeader audioHeader = 0;          // the first audio frame's header
    std::uint64_t frames = 0;             // whole Layer III frames from the audio start
    std::optional<HeaderFrameFacts> headerFrame;
    std::optional<Id3v1Fields> id3v1;
};

// Reads the file from its start; the position is left moved. The first Layer
// III frame is the first header (after the ID3v2 tags, within
// kLayerIIISearchBytes) that is followed, frame after frame, by three more
// Layer III headers of the same version and sampling rate, or by fewer that end
// where the audio does.
// With `countFrames` false the frames are not walked (frames stays 0), and
// only the first bytes of the audio are read. `firstFrameBytes`, when given and
// a Layer III header stands there, is taken as the first frame without a
// search: where the source analysis (ScanForFirstFrame) found it.
StreamReport DescribeStream(app::File& file, bool countFrames = true,
                            std::optional<std::uint64_t> firstFrameBytes = std::nullopt);

// 1 for mono, 2 for the other channel modes.
int ChannelCountOf(FrameHeader w);
// "stereo", "joint_stereo", "dual_channel" or "mono".
const char* ChannelModeNameOf(FrameHeader w);
// "1", "2" or "2.5".
const char* MpegVersionNameOf(FrameHeader w);
// 1152 for MPEG-1 Layer III, 576 for MPEG-2 and 2.5.
int SamplesPerFrameOf(FrameHeader w);

// The audio's duration in hundredths of a second, rounded: from the audio bytes
// and the bit rate of a constant-rate stream, as a split measures it; from the
// header frame's frame count (else the frames walked) and the sampling rate
// when the stream is variable (a Xing or VBRI frame) or free format.
std::int64_t DurationHundredths(const StreamReport& report);

}  // namespace coupilo::mp3
