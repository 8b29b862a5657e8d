#include "mp3/time_map.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "mp3/cbr_time_map.h"
#include "mp3/frame_time_map.h"
#include "mp3/header_search.h"

namespace coupilo::mp3 {

namespace {

constexpr std::size_t kChainWindowBytes = std::size_t{1} << 20;

// Steps from header to header of the stream's frames, from `fromBytes`, as
// long as each frame's length lands on another header of the stream's
// format, reading the file a window at a time; whether a bit rate other than
// the stream's shows on the way. Bytes that are no such header (junk, other
// tags, a damaged stretch) end the walk: the stream's rate holds up to there.
WalkOutcome WalkChainedHeaders(app::File& file, std::uint64_t fromBytes, std::uint64_t endBytes,
                               const StreamFacts& stream) {
    std::vector<std::uint8_t> window(kChainWindowBytes);
    std::uint64_t windowStart = 0;
    std::size_t windowSize = 0;
    std::uint64_t at = fromBytes;
    while (at + 4 <= endBytes) {
        if (at < windowStart || at + 4 > windowStart + windowSize) {
            const std::uint64_t want = std::min<std::uint64_t>(kChainWindowBytes, endBytes - at);
            if (!file.Seek(at)) {
                return WalkOutcome::ReadError;
            }
            const std::optional<std::size_t> got = file.Read(window.data(), static_cast<std::size_t>(want));
            if (!got) {
                return WalkOutcome::ReadError;
            }
            windowStart = at;
            windowSize = *got;
            if (windowSize < 4) {
                break;
            }
        }
        const FrameHeader w = ReadFrameHeader(&window[static_cast<std::size_t>(at - windowStart)]);
        if (!IsFrameHeader(w) || !HasStreamFormat(w, stream)) {
            break;
        }
        if (BitRateIndexOf(w) != stream.bitRateIndex) {
            return WalkOutcome::BitRateChanges;
        }
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(w);
        if (!length) {
            break;
        }
        at += *length;
    }
    return WalkOutcome::SameBitRate;
}

}  // namespace

TimeMapBuild BuildTimeMap(app::File& file, const AudioExtent& extent, const StreamFacts& stream,
                          bool acceptVariableBitRate) {
    // A variable-rate stream would be cut by the wrong arithmetic: its rate
    // mostly shows within the first frames, but it may change anywhere, so the
    // chained headers are walked to the end (headers only, a window at a time)
    // before the arithmetic is trusted. Only a stream whose rate changes is
    // walked again, for the map of its frames.
    switch (WalkChainedHeaders(file, extent.startBytes, extent.searchEndBytes, stream)) {
    case WalkOutcome::BitRateChanges:
        break;
    case WalkOutcome::ReadError:
        return {TimeMapStatus::ReadError, nullptr};
    case WalkOutcome::SameBitRate:
        return {TimeMapStatus::Built, std::make_unique<CbrTimeMap>(extent, stream)};
    }
    if (!acceptVariableBitRate) {
        return {TimeMapStatus::VariableBitRate, nullptr};
    }
    FrameMapWalk walk = FrameMapWalk::Of(file, extent);
    if (walk.readError) {
        return {TimeMapStatus::ReadError, nullptr};
    }
    return {TimeMapStatus::Built, std::move(walk.map), true};
}

}  // namespace coupilo::mp3
