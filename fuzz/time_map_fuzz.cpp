// The audio extent and the time map on arbitrary bytes, taken as the split
// takes them: the extent lies inside the file in the order first frame, audio
// start, cut search end, audio end; the map, when one is built, cuts only on a
// header of the stream, on the first one at or after each time; an offset reads
// back as no earlier time than the cut asked for; a cut at or beyond the end
// finds no frame; the duration is the time of the search end. The walked map of
// the same bytes (as a variable-rate source gets it) cuts only on frames of its
// walk, on the one nearest each time, and agrees with itself on the end.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "app/file.h"
#include "fuzz_file.h"
#include "mp3/audio_extent.h"
#include "mp3/frame_header.h"
#include "mp3/frame_time_map.h"
#include "mp3/frame_walk.h"
#include "mp3/header_search.h"
#include "mp3/stream_analysis.h"
#include "mp3/time_map.h"

namespace {

using coupilo::fuzz::Check;
namespace mp3 = coupilo::mp3;

coupilo::fuzz::MemoryFile& Input() {
    static coupilo::fuzz::MemoryFile file("time_map");
    return file;
}

// The first position at or after `from` whose four bytes, all before `end`,
// are a header of the stream: what the windowed search must find.
std::optional<std::uint64_t> FirstStreamHeader(const std::uint8_t* data, std::uint64_t from, std::uint64_t end,
                                               const mp3::StreamFacts& stream) {
    for (std::uint64_t p = from; p + 4 <= end; ++p) {
        if (mp3::IsStreamHeader(mp3::ReadFrameHeader(data + p), stream)) {
            return p;
        }
    }
    return std::nullopt;
}

void CheckWalkedMap(coupilo::app::File& file, const std::uint8_t* data) {
    const mp3::FrameSearch scan = mp3::ScanForFirstFrame(file, true);
    if (scan.outcome != mp3::AnalysisOutcome::Found) {
        return;
    }
    const std::optional<mp3::AudioExtent> extent = mp3::FindAudioExtent(file, scan.facts.firstFrameOffset);
    Check(extent.has_value(), "a read of an in-memory file failed");
    const mp3::AudioExtent& audio = *extent;
    if (audio.firstFrameBytes > audio.endBytes || !audio.facts) {
        return;
    }
    const mp3::FrameMapWalk walk = mp3::FrameMapWalk::Of(file, audio);
    Check(!walk.readError && walk.map, "a read of an in-memory file failed");
    const mp3::FrameTimeMap& map = *walk.map;
    std::set<std::uint64_t> starts;
    mp3::WalkFrames(file, audio.startBytes, audio.searchEndBytes, audio.searchEndBytes, audio.audioHeader,
                    [&](const mp3::WalkedFrame& frame) { starts.insert(frame.offsetBytes); });
    Check(starts.size() == map.FrameCount(), "the map counts the frames of the walk");
    const mp3::Hundredths duration = map.Duration();
    Check(map.TimeAt(file, audio.searchEndBytes) == duration && map.TimeAt(file, audio.startBytes) == 0,
          "the walked map's ends");
    Check(map.IsAtOrBeyondEnd(duration + 1) && !map.IsAtOrBeyondEnd(-1), "the walked map's end bounds");
    const std::uint64_t second = starts.size() >= 2 ? *std::next(starts.begin()) : 0;
    const mp3::Hundredths picked = (data[0] << 8 | data[1]) % (duration + 2);
    for (const mp3::Hundredths t : {mp3::Hundredths{0}, mp3::Hundredths{5}, picked, duration / 2, duration - 1,
                                    duration, duration + 1}) {
        const mp3::FrameBoundary cut = map.CutAt(file, t, audio.startBytes);
        Check(cut.outcome != mp3::BoundaryOutcome::ReadError, "a read of an in-memory file failed");
        if (map.IsAtOrBeyondEnd(t)) {
            Check(cut.outcome == mp3::BoundaryOutcome::EndOfAudio, "a cut at or beyond the end found a frame");
        }
        if (cut.outcome == mp3::BoundaryOutcome::Found) {
            Check(starts.count(cut.offsetBytes) == 1 && cut.offsetBytes > audio.startBytes,
                  "a walked cut is a frame of the walk after the track's start");
            // Half a frame at most (72 ms at 8000 Hz), unless the track's start
            // pushed it to the second frame.
            const mp3::Hundredths back = map.TimeAt(file, cut.offsetBytes);
            Check(cut.offsetBytes == second || (back - t <= 4 && t - back <= 4), "a walked cut is the nearest");
        } else {
            Check(cut.offsetBytes == audio.endBytes, "no frame left: the audio end");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input().Fill(data, size);
    std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(Input().Path());
    Check(file.has_value(), "the input cannot be opened");
    if (size >= 2) {
        CheckWalkedMap(*file, data);
    }
    const mp3::FrameSearch scan = mp3::ScanForFirstFrame(*file);
    if (scan.outcome != mp3::AnalysisOutcome::Found || scan.facts.bitRateKbps <= 0) {
        return 0;
    }
    const std::optional<mp3::AudioExtent> extent = mp3::FindAudioExtent(*file, scan.facts.firstFrameOffset);
    Check(extent.has_value(), "a read of an in-memory file failed");
    const mp3::AudioExtent& audio = *extent;
    Check(audio.endBytes <= size, "the audio ends past the file");
    Check(audio.trailer.IsPresent() == (audio.endBytes + 128 == size), "the trailer is the last 128 bytes");
    if (audio.firstFrameBytes > audio.endBytes) {
        return 0;  // the first frame lies in the trailer: the split refuses it
    }
    Check(audio.firstFrameBytes <= audio.startBytes && audio.startBytes <= audio.searchEndBytes &&
              audio.searchEndBytes <= audio.endBytes,
          "the extent's offsets are out of order");
    Check(audio.facts.has_value() == mp3::IsFrameHeader(audio.audioHeader), "facts exactly of a header");
    const mp3::StreamFacts stream = audio.facts ? *audio.facts : scan.facts;
    if (stream.bitRateKbps <= 0) {
        return 0;
    }
    const mp3::TimeMapBuild built = mp3::BuildTimeMap(*file, audio, stream);
    Check(built.status != mp3::TimeMapStatus::ReadError, "a read of an in-memory file failed");
    Check((built.status == mp3::TimeMapStatus::Built) == (built.map != nullptr), "a map exactly when built");
    if (!built.map) {
        return 0;
    }
    const mp3::TimeMap& map = *built.map;
    const mp3::Hundredths duration = map.Duration();
    Check(duration == map.TimeAt(*file, audio.searchEndBytes) && duration >= 0, "the duration is the search end's time");
    Check(map.TimeAt(*file, audio.startBytes) == 0, "the audio starts at 0");
    Check(map.IsAtOrBeyondEnd(duration + 1) && !map.IsAtOrBeyondEnd(-1), "the end's bounds");

    // The bytes a time spans, as a constant rate has it: 10 ms is kbps x 10 / 8.
    const std::uint64_t block = static_cast<std::uint64_t>(stream.bitRateKbps) * 10 / 8;
    const mp3::Hundredths picked = size >= 2 ? (data[0] << 8 | data[1]) % (duration + 2) : 0;
    std::uint64_t trackStart = audio.startBytes;
    mp3::Hundredths last = 0;
    for (const mp3::Hundredths t : {mp3::Hundredths{0}, mp3::Hundredths{1}, picked, duration / 2, duration - 1,
                                    duration, duration + 1}) {
        const mp3::FrameBoundary cut = map.CutAt(*file, t, trackStart);
        Check(cut.outcome != mp3::BoundaryOutcome::ReadError, "a read of an in-memory file failed");
        const std::uint64_t from =
            std::max(audio.startBytes + static_cast<std::uint64_t>(std::max<mp3::Hundredths>(t, 0)) * block,
                     trackStart + 1);
        const std::optional<std::uint64_t> expected = FirstStreamHeader(data, from, audio.searchEndBytes, stream);
        if (cut.outcome == mp3::BoundaryOutcome::Found) {
            Check(expected == cut.offsetBytes, "the cut is the first header of the stream from its time");
            Check(map.TimeAt(*file, cut.offsetBytes) >= t, "a cut reads back no earlier than its time");
            Check(!map.IsAtOrBeyondEnd(t), "a cut at or beyond the end found a frame");
            const mp3::FrameBoundary segment = map.CutAfter(*file, cut.offsetBytes, t);
            Check(segment.outcome != mp3::BoundaryOutcome::ReadError, "a read of an in-memory file failed");
            Check(segment.offsetBytes > cut.offsetBytes, "a segment ends after its start");
            if (t >= last) {
                trackStart = cut.offsetBytes;  // the next cut ends the track this one begins
                last = t;
            }
        } else {
            Check(!expected && cut.offsetBytes == audio.endBytes, "no frame left: the audio end");
        }
    }
    return 0;
}
