// The stream report on arbitrary bytes: whatever it finds must lie inside the
// file in the order tags, first frame, audio start, audio end; the first frame
// must be a Layer III header of the stream it describes; the walk must count no
// more whole frames than the audio holds; the quick report (no walk) must agree
// on everything but the count.
#include <cstdint>
#include <optional>

#include "app/file.h"
#include "fuzz_file.h"
#include "mp3/frame_header.h"
#include "mp3/stream_report.h"

namespace {

using coupilo::fuzz::Check;
namespace mp3 = coupilo::mp3;

coupilo::fuzz::MemoryFile& Input() {
    static coupilo::fuzz::MemoryFile file("stream_report");
    return file;
}

std::uint32_t WordAt(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

mp3::StreamReport Describe(bool countFrames) {
    std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(Input().Path());
    Check(file.has_value(), "the input cannot be opened");
    return mp3::DescribeStream(*file, countFrames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input().Fill(data, size);
    const mp3::StreamReport report = Describe(true);
    Check(report.status != mp3::StreamReportStatus::ReadError, "a read of an in-memory file failed");
    Check(report.sizeBytes == size, "the size is not the file's");
    (void)mp3::DurationHundredths(report);
    if (report.status != mp3::StreamReportStatus::Described) {
        return 0;
    }
    Check(report.id3v2Bytes <= report.firstFrameOffset, "the first frame lies in the ID3v2 tags");
    Check(report.firstFrameOffset <= report.audioStartOffset, "the audio starts before the first frame");
    Check(report.audioStartOffset <= report.audioEndOffset, "the audio ends before it starts");
    Check(report.audioEndOffset <= size, "the audio ends past the file");
    Check(report.firstFrameOffset + 4 <= size, "the first frame has no header");
    const std::uint32_t first = WordAt(data + report.firstFrameOffset);
    Check(mp3::IsFrameHeader(first) && mp3::LayerBitsOf(first) == 1, "the first frame is no Layer III header");
    Check(mp3::IsFrameHeader(report.audioHeader) && mp3::LayerBitsOf(report.audioHeader) == 1,
          "the audio's header is no Layer III header");
    // The shortest Layer III frame is 24 bytes (8 kbps at 24000 Hz).
    Check(report.frames * 24 <= report.audioEndOffset - report.audioStartOffset,
          "more frames than the audio can hold");
    Check(mp3::DurationHundredths(report) >= 0, "a negative duration");
    Check(mp3::ChannelCountOf(report.audioHeader) == 1 || mp3::ChannelCountOf(report.audioHeader) == 2,
          "a channel count other than 1 or 2");

    const mp3::StreamReport quick = Describe(false);
    Check(quick.status == report.status && quick.frames == 0 &&
              quick.firstFrameOffset == report.firstFrameOffset &&
              quick.audioStartOffset == report.audioStartOffset &&
              quick.audioEndOffset == report.audioEndOffset && quick.audioHeader == report.audioHeader &&
              quick.id3v2Bytes == report.id3v2Bytes,
          "the quick report differs");
    return 0;
}
