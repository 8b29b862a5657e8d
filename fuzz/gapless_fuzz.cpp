// The gapless, tagged split on arbitrary bytes and cut lists (read as the split
// target reads them), against the in-memory page, writing real tracks into a
// scratch folder. The source is analysed as the page would. When the run
// completes, every track is an ID3v2 tag, an Info frame, frames and an ID3v1
// tag, where:
//   - the Info frame's byte count is the bytes from its first byte up to the
//     ID3v1 tag, and its frame count the frames that follow it, walked by their
//     lengths;
//   - its tag CRC is the CRC of the bytes before it;
//   - the ID3v1 tag is 128 bytes that begin with "TAG".
// The frame walk, on the track's stream and on the source's own bytes, finds
// exactly the frames that reading every word on its own finds.
// Whatever the outcome: no file outside the folder, no descriptor left open, the
// source unchanged, one final message, and the success message exactly when the
// run completed.
#include <fuzzer/FuzzedDataProvider.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_file.h"
#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"
#include "mp3/id3_tag.h"
#include "mp3/info_frame.h"
#include "mp3/side_info.h"
#include "mp3/stream_analysis.h"
#include "cuts/cut_point.h"
#include "split/split_messages.h"
#include "split/split_worker.h"
#include "support/fake_page.h"

namespace {

namespace fs = std::filesystem;
namespace cuts = coupilo::cuts;
namespace split = coupilo::split;
namespace mp3 = coupilo::mp3;
using coupilo::app::RunOutcome;
using coupilo::fuzz::Check;
using coupilo::fuzz::ReadAll;
using Bytes = std::vector<std::uint8_t>;

const fs::path& ScratchFolder() { return coupilo::fuzz::ScratchFolder("gapless-fuzz"); }

// The walk of [from, stopAt) of `bytes` (a file of them at `path`) finds the
// frames that a reading of every word on its own finds, as the stream of
// `stream` defines them: same offsets, headers, lengths and main_data_begin, and
// the same stop.
void CheckWalk(const fs::path& path, const Bytes& bytes, std::uint64_t from, std::uint64_t stopAt,
               mp3::FrameHeader stream) {
    std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(path);
    Check(file.has_value(), "the walked file opens");
    std::vector<mp3::WalkedFrame> walked;
    const mp3::FrameWalkResult result = mp3::WalkFrames(
        *file, from, stopAt, bytes.size(), stream, [&](const mp3::WalkedFrame& f) { walked.push_back(f); });
    Check(!result.readError && result.frameCount == walked.size(), "the walk counts what it visits");
    std::size_t n = 0;
    std::uint64_t at = from;
    while (at < stopAt && at + 4 <= bytes.size()) {
        const mp3::FrameHeader w = mp3::ReadFrameHeader(&bytes[at]);
        const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(w);
        if (!mp3::IsFrameOfStream(w, stream) || !length) {
            ++at;
            continue;
        }
        if (at + *length > bytes.size()) {
            break;
        }
        const std::size_t probe = std::min<std::size_t>(8, bytes.size() - at);
        Check(n < walked.size() && walked[n].offsetBytes == at && walked[n].header == w &&
                  walked[n].lengthBytes == *length &&
                  walked[n].mainDataBegin == mp3::MainDataBegin(&bytes[at], probe).value_or(0),
              "the walk finds every frame of the stream, as read word by word");
        ++n;
        at += *length;
    }
    Check(n == walked.size(), "the walk finds no other frame");
    Check(result.stoppedAtBytes == (at >= stopAt ? at : bytes.size()), "the walk stops where the frames do");
}

// The track's layout, checked on its own bytes.
void CheckTrack(const fs::path& path) {
    const Bytes track = ReadAll(path);
    std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(path);
    Check(file.has_value(), "a track opens");
    const std::uint64_t infoAt = mp3::SkipId3v2Tags(*file, track.size());
    Check(track.size() >= infoAt + 128 && std::memcmp(&track[track.size() - 128], "TAG", 3) == 0,
          "a track ends with its ID3v1 tag");
    const std::uint64_t end = track.size() - 128;
    Check(infoAt + 4 <= end, "an Info frame after the ID3v2 tag");
    const mp3::FrameHeader w = mp3::ReadFrameHeader(&track[infoAt]);
    const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(w);
    Check(length && infoAt + *length <= end, "the Info frame is whole");
    const std::optional<mp3::InfoTag> tag = mp3::ReadInfoTag(&track[infoAt], *length);
    Check(tag && tag->frameCount && tag->streamBytes && tag->lame, "the Info frame holds its tag");
    Check(*tag->streamBytes == end - infoAt, "its byte count is the track's stream");
    const std::size_t crcAt = 4 + mp3::SideInfoBytes(w) + 120 + 34;
    Check(((track[infoAt + crcAt] << 8) | track[infoAt + crcAt + 1]) ==
              mp3::LameCrc16(&track[infoAt], crcAt),
          "its tag CRC is right");
    const mp3::FrameWalkResult walked =
        mp3::WalkFrames(*file, infoAt + *length, end, end, w, [](const mp3::WalkedFrame&) {});
    Check(!walked.readError && walked.frameCount == *tag->frameCount, "its frame count is the track's");
    const Bytes stream(track.begin(), track.begin() + static_cast<std::ptrdiff_t>(end));
    CheckWalk(path, stream, infoAt + *length, end, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static coupilo::fuzz::MemoryFile memory("gapless_source");
    FuzzedDataProvider in(data, size);
    const bool equal = in.ConsumeBool();
    in.ConsumeIntegralInRange<int>(0, 3);  // the template kind of the split target's input
    const int cutCount = in.ConsumeIntegralInRange<int>(0, 12);
    std::vector<std::int32_t> cuts;
    for (int i = 0; i < cutCount && in.remaining_bytes() > 0; ++i) {
        cuts.push_back(in.ConsumeIntegralInRange<std::int32_t>(0, 99999));
    }
    const Bytes source = in.ConsumeRemainingBytes<std::uint8_t>();
    memory.Fill(source.data(), source.size());

    coupilo::test::FakePage page(split::kSplitIdleCaption);
    coupilo::app::PropertyList* properties = coupilo::app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    const mp3::SourceReport report = mp3::CheckSource(memory.Path(), properties);
    coupilo::app::DestroyPropertyList(properties);
    if (!report.accepted) {
        return 0;
    }
    // The walk over the source's own bytes, junk and all, from its first frame
    // and from a byte the cut list picks, to a stop it picks.
    if (report.facts.firstFrameOffset + 4 <= source.size()) {
        const std::uint64_t first = report.facts.firstFrameOffset;
        const mp3::FrameHeader stream = mp3::ReadFrameHeader(&source[first]);
        CheckWalk(memory.Path(), source, first, source.size(), stream);
        const std::uint64_t from = cuts.empty() ? 0 : static_cast<std::uint64_t>(cuts[0]) % source.size();
        const std::uint64_t stopAt = cuts.size() < 2 ? source.size() / 2
                                                     : static_cast<std::uint64_t>(cuts[1]) % (source.size() + 1);
        CheckWalk(memory.Path(), source, from, stopAt, stream);
    }
    cuts::DurationList list;
    for (std::int32_t cut : cuts) {
        cuts::CutPoint record;
        record.timeText = cuts::FormatCutTime(cuts::CutTime{static_cast<unsigned>(cut / 6000),
                                                              static_cast<unsigned>(cut % 6000 / 100),
                                                              static_cast<unsigned>(cut % 100)});
        record.title = "Titre " + std::to_string(cut);
        list.AddCutPoint(record);
    }
    const fs::path out = ScratchFolder() / "out";
    fs::create_directories(out);
    split::SplitRequest request;
    request.source = memory.Path();
    request.stream = report.facts;
    request.nameTemplate = "%track%";
    request.folder = out.string() + "/";
    request.equalSegments = equal;
    request.lines = list.Lines();
    request.options.gapless = true;
    request.options.tagTracks = true;

    const int descriptors = coupilo::fuzz::OpenDescriptors();
    const RunOutcome outcome = split::SplitWorker(request, page);
    Check(coupilo::fuzz::OpenDescriptors() == descriptors, "no descriptor left open");
    for (const auto& entry : fs::directory_iterator(ScratchFolder())) {
        Check(entry.path() == out, "nothing written beside the chosen folder");
    }
    Check(ReadAll(memory.Path()) == source, "the source is unchanged");
    const split::SplitMessage done = split::SplitMessageFor(split::SplitMessageId::Completed);
    Check(page.Messages().size() == 1, "one final message");
    Check((page.Messages()[0].text == done.text) == (outcome == RunOutcome::Completed),
          "the success message exactly when the run completed");
    Check(page.CurrentCaption() == split::kSplitIdleCaption && page.ChildrenEnabled(), "the page is idle");
    if (outcome == RunOutcome::Completed) {
        for (const auto& entry : fs::directory_iterator(out)) {
            CheckTrack(entry.path());
        }
    }
    std::error_code ignored;
    fs::remove_all(out, ignored);
    return 0;
}
