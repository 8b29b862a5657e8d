#include "mp3/cbr_time_map.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "mp3/header_search.h"

namespace coupilo::mp3 {

CbrTimeMap::CbrTimeMap(const AudioExtent& extent, const StreamFacts& stream)
    : TimeMap(extent), m_stream(stream), m_blockBytes(BlockBytesOf(stream.bitRateKbps)) {
    assert(m_blockBytes > 0);
}

std::uint64_t CbrTimeMap::BlockBytesOf(int bitRateKbps) {
    return bitRateKbps > 0 ? static_cast<std::uint64_t>(bitRateKbps) * 10 / 8 : 0;
}

FrameBoundary CbrTimeMap::CutFrom(app::File& file, std::uint64_t baseBytes, Hundredths time,
                                  std::uint64_t afterBytes) const {
    const AudioExtent& audio = Extent();
    // A target past every offset lies past the audio; the duration list's
    // positions (32 bits of hundredths) never come near.
    const auto blocks = static_cast<std::uint64_t>(std::max<Hundredths>(time, 0));
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - baseBytes;
    if (blocks > room / m_blockBytes) {
        return {BoundaryOutcome::EndOfAudio, audio.endBytes};
    }
    // Each cut is counted from its base, not from where the search before it
    // ended, so the bytes each search adds never pile up; it stays after the
    // track's first byte, so no track is empty.
    const std::uint64_t target = baseBytes + blocks * m_blockBytes;
    const std::uint64_t from = std::max(target, afterBytes + 1);
    const HeaderSearch found = FindNextHeader(file, from, audio.searchEndBytes, m_stream);
    switch (found.outcome) {
    case SearchOutcome::Found:
        return {BoundaryOutcome::Found, found.offsetBytes};
    case SearchOutcome::EndOfAudio:
        return {BoundaryOutcome::EndOfAudio, audio.endBytes};
    case SearchOutcome::ReadError:
        break;
    }
    return {BoundaryOutcome::ReadError, 0};
}

FrameBoundary CbrTimeMap::CutAt(app::File& file, Hundredths time, std::uint64_t afterBytes) const {
    return CutFrom(file, Extent().startBytes, time, afterBytes);
}

FrameBoundary CbrTimeMap::CutAfter(app::File& file, std::uint64_t fromBytes, Hundredths length) const {
    return CutFrom(file, fromBytes, length, fromBytes);
}

Hundredths CbrTimeMap::TimeAt(app::File&, std::uint64_t offsetBytes) const { return TimeAt(offsetBytes); }

Hundredths CbrTimeMap::TimeAt(std::uint64_t offsetBytes) const {
    const std::uint64_t start = Extent().startBytes;
    if (offsetBytes <= start) {
        return 0;
    }
    return static_cast<Hundredths>((offsetBytes - start + m_blockBytes / 2) / m_blockBytes);
}

Hundredths CbrTimeMap::Duration() const { return TimeAt(Extent().searchEndBytes); }

bool CbrTimeMap::IsAtOrBeyondEnd(Hundredths time) const {
    if (time < 0) {
        return false;
    }
    const AudioExtent& audio = Extent();
    const std::uint64_t audioBytes =
        audio.searchEndBytes > audio.startBytes ? audio.searchEndBytes - audio.startBytes : 0;
    // time x block >= audioBytes, without the product.
    const std::uint64_t blocksToEnd = audioBytes / m_blockBytes + (audioBytes % m_blockBytes != 0 ? 1 : 0);
    return static_cast<std::uint64_t>(time) >= blocksToEnd;
}

}  // namespace coupilo::mp3
