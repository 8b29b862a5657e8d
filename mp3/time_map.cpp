#include "mp3/time_map.h"

#include "mp3/cbr_time_map.h"
#include "mp3/frame_time_map.h"
#include "mp3/header_search.h"

namespace coupilo::mp3 {

TimeMapBuild BuildTimeMap(app::File& file, const AudioExtent& extent, const StreamFacts& stream,
                          bool acceptVariableBitRate) {
    // A variable-rate stream would be cut by the wrong arithmetic: its rate
    // mostly shows within the first frames, but it may change anywhere, so the
    // walk goes over every frame (headers only) before the arithmetic is trusted.
    bool changes = false;
    switch (WalkFrameHeaders(file, extent.startBytes, extent.searchEndBytes, stream)) {
    case WalkOutcome::BitRateChanges:
        changes = true;
        break;
    case WalkOutcome::ReadError:
        return {TimeMapStatus::ReadError, nullptr};
    case WalkOutcome::SameBitRate:
        break;
    }
    if (changes && !acceptVariableBitRate) {
        return {TimeMapStatus::VariableBitRate, nullptr};
    }
    FrameMapWalk walk = FrameMapWalk::Of(file, extent);
    if (walk.readError) {
        return {TimeMapStatus::ReadError, nullptr};
    }
    if (changes || walk.bitRateChanges) {
        if (!acceptVariableBitRate) {
            return {TimeMapStatus::VariableBitRate, nullptr};
        }
        return {TimeMapStatus::Built, std::move(walk.map), true};
    }
    return {TimeMapStatus::Built, std::make_unique<CbrTimeMap>(extent, stream)};
}

}  // namespace coupilo::mp3
