#include "mp3/time_map.h"

#include "mp3/cbr_time_map.h"
#include "mp3/header_search.h"

namespace coupilo::mp3 {

TimeMapBuild BuildTimeMap(app::File& file, const AudioExtent& extent, const StreamFacts& stream) {
    // A variable-rate stream without a Xing header would be cut by the wrong
    // arithmetic; its rate shows within the first frames.
    switch (WalkFrameHeaders(file, extent.startBytes, extent.searchEndBytes, stream)) {
    case WalkOutcome::BitRateChanges:
        return {TimeMapStatus::VariableBitRate, nullptr};
    case WalkOutcome::ReadError:
        return {TimeMapStatus::ReadError, nullptr};
    case WalkOutcome::SameBitRate:
        break;
    }
    return {TimeMapStatus::Built, std::make_unique<CbrTimeMap>(extent, stream)};
}

}  // namespace coupilo::mp3
