#pragma once
// The time map of a constant-bit-rate stream: every 10 ms of audio is the same
// number of bytes, so times and offsets convert by arithmetic, and a cut moves
// on to the next header of the stream.
#include <cstdint>

#include "mp3/time_map.h"

namespace coupilo::mp3 {

class CbrTimeMap final : public TimeMap {
public:
    // `stream.bitRateKbps` must be above 0 (free format has no block).
    CbrTimeMap(const AudioExtent& extent, const StreamFacts& stream);

    // 10 ms of audio: kbps x 10 / 8 bytes, exact for every Layer III rate.
    static std::uint64_t BlockBytesOf(int bitRateKbps);

    FrameBoundary CutAt(app::File& file, Hundredths time, std::uint64_t afterBytes) const override;
    FrameBoundary CutAfter(app::File& file, std::uint64_t fromBytes, Hundredths length) const override;
    Hundredths TimeAt(app::File& file, std::uint64_t offsetBytes) const override;
    Hundredths TimeAt(std::uint64_t offsetBytes) const;
    Hundredths Duration() const override;
    bool IsAtOrBeyondEnd(Hundredths time) const override;

private:
    // The first header of the stream at or after `baseBytes` + `time` blocks,
    // and after `afterBytes`.
    FrameBoundary CutFrom(app::File& file, std::uint64_t baseBytes, Hundredths time,
                          std::uint64_t afterBytes) const;

    StreamFacts m_stream;
    std::uint64_t m_blockBytes;
};

}  // namespace coupilo::mp3
