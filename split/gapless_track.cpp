/*
 * Cuts an MP3 stream into tracks whose Info frames carry the delay and padding that a gapless join
 * needs. Begin settles the audio range, the reference header and the gaps of the source's tag;
 * Walk measures one track's frames and has them planned; Write puts the result out. Walks must
 * follow the stream's order, because the running frame count and the ring of recent frames pass
 * from one track to the next. Write changes none of that state and needs only the walked result.
 */
#include "split/gapless_track.h"

#include <algorithm>
#include <array>

#include "mp3/frame_header.h"

namespace coupilo::split {
namespace {

// A short read counts as failure, so callers never work on a partly filled buffer.
bool ReadExactly(app::File& file, std::uint64_t at, std::uint8_t* buffer, std::size_t bytes) {
    if (!file.Seek(at)) {
        return false;
    }
    const std::optional<std::size_t> got = file.Read(buffer, bytes);
    return got && *got == bytes;
}

}  // namespace

std::optional<GaplessTracks> GaplessTracks::Begin(app::File& source, std::uint64_t firstFrameBytes,
                                                  std::uint64_t audioStartBytes,
                                                  std::uint64_t audioEndBytes) {
    std::array<std::uint8_t, 4> head{};
    if (audioEndBytes < audioStartBytes + head.size() ||
        !ReadExactly(source, audioStartBytes, head.data(), head.size())) {
        return std::nullopt;
    }
    // When the given audio start is the Info frame itself, the start moves past it, so that it is
    // not counted as audio, and the header is read again from the frame behind it. A length that
    // cannot be told becomes 0, which leaves next equal to the start and the range as it was.
    if (firstFrameBytes == audioStartBytes && mp3::ReadInfoTagAt(source, firstFrameBytes, audioEndBytes)) {
        const std::uint64_t next =
            firstFrameBytes + mp3::LayerIIIFrameBytes(mp3::ReadFrameHeader(head.data())).value_or(0);
        if (next > firstFrameBytes && next + head.size() <= audioEndBytes) {
            audioStartBytes = next;
            if (!ReadExactly(source, audioStartBytes, head.data(), head.size())) {
                return std::nullopt;
            }
        }
    }
    GaplessTracks tracks;
    tracks.m_audioStart = audioStartBytes;
    tracks.m_audioEnd = audioEndBytes;
    tracks.m_stream.header = mp3::ReadFrameHeader(head.data());
    // The header serves as its own reference here, so this tests the header alone.
    if (!mp3::IsFrameOfStream(tracks.m_stream.header, tracks.m_stream.header)) {
        return std::nullopt;
    }
    if (firstFrameBytes < audioStartBytes) {
        const std::optional<mp3::InfoTag> tag =
            mp3::ReadInfoTagAt(source, firstFrameBytes, audioStartBytes);
        // With any other tag the gaps stay untagged, and the planner then trims nothing from the
        // source's start or end.
        if (tag && !tag->variableBitRate && tag->lame && tag->lame->IsHonoured()) {
            tracks.m_stream.gaps.tagged = true;
            tracks.m_stream.gaps.delaySamples = tag->lame->DelaySamples();
            tracks.m_stream.gaps.paddingSamples = tag->lame->PaddingSamples();
            if (tag->frameCount) {
                tracks.m_stream.gaps.frameCount = *tag->frameCount;
            }
            tracks.m_identity = tag->lame;
            tracks.m_quality = tag->quality;
        }
    }
    return tracks;
}

GaplessTracks::Walked GaplessTracks::Walk(app::File& source, std::uint64_t trackStartBytes,
                                          std::uint64_t stopAtBytes) {
    Walked track;
    track.startBytes = trackStartBytes;
    std::vector<mp3::WalkedFrame> before;
    before.reserve(m_recentCount);
    // Until the ring is full its oldest frame is in slot 0; afterwards it is in the slot due to be
    // overwritten. With 4 slots, all filled, and m_recentNext at 1, the order is 1, 2, 3, 0. The
    // copy is made before the walk, whose callback overwrites these slots with the new track's
    // frames.
    const std::size_t oldest = m_recentCount < m_recent.size() ? 0 : m_recentNext;
    for (std::size_t i = 0; i < m_recentCount; ++i) {
        before.push_back(m_recent[(oldest + i) % m_recent.size()]);
    }
    std::vector<mp3::WalkedFrame> leading;
    leading.reserve(kPlanContextFrames);
    const mp3::FrameWalkResult walked = mp3::WalkFrames(
        source, trackStartBytes, stopAtBytes, m_audioEnd, m_stream.header,
        [&](const mp3::WalkedFrame& frame) {
            // Kept relative to the track's start, since Write adds the length of what it puts in
            // front.
            track.offsets.Add(frame.offsetBytes - trackStartBytes);
            if (leading.size() < kPlanContextFrames) {
                leading.push_back(frame);
            }
            m_recent[m_recentNext] = frame;
            m_recentNext = m_recentNext + 1 == m_recent.size() ? 0 : m_recentNext + 1;
            m_recentCount = std::min(m_recentCount + 1, m_recent.size());
        });
    if (walked.readError) {
        track.readError = true;
        return track;
    }
    track.endBytes = walked.stoppedAtBytes;
    track.lastTrack = track.endBytes >= m_audioEnd;
    track.frameCount = walked.frameCount;
    TrackFrames frames;
    frames.firstFrame = m_framesBefore;
    frames.endFrame = m_framesBefore + walked.frameCount;
    // These spans view local vectors, so the plan must be made before returning; it keeps byte
    // ranges, not frames.
    frames.before = before;
    frames.leading = leading;
    frames.startBytes = trackStartBytes;
    track.plan = PlanGaplessTrack(m_stream, frames);
    // Moved on only after planning: this track's end index is the next one's first.
    m_framesBefore += walked.frameCount;
    return track;
}

app::PieceCopy GaplessTracks::Write(app::File& source, app::File& track, std::uint64_t trackAtBytes,
                                    const Walked& walked,
                                    const std::function<bool(std::uint64_t reachedBytes)>& pieceDone) const {
    const GaplessTrackPlan& plan = walked.plan;
    std::vector<std::uint8_t> reservoir;
    reservoir.reserve(plan.reservoirBytes);
    for (const ByteRange& range : plan.reservoir) {
        const std::size_t at = reservoir.size();
        reservoir.resize(at + (range.toBytes - range.fromBytes));
        if (!ReadExactly(source, range.fromBytes, reservoir.data() + at, reservoir.size() - at)) {
            return app::PieceCopy::Failed;
        }
    }
    std::vector<std::uint8_t> made;
    for (int i = 0; i < plan.carrierFrames; ++i) {
        const bool last = i + 1 == plan.carrierFrames;
        const std::vector<std::uint8_t> carrier =
            mp3::BuildCarrierFrame(m_stream.header, last ? reservoir : std::vector<std::uint8_t>{});
        if (carrier.empty()) {
            return app::PieceCopy::Failed;
        }
        made.insert(made.end(), carrier.begin(), carrier.end());
    }
    // Warm-up frames count in the prefix but are not in `made`; the final copy brings them.
    // Without warm-up the difference is 0.
    const std::uint64_t prefixBytes = made.size() + (walked.startBytes - plan.copyFromBytes);
    const auto prefixFrames = static_cast<std::uint64_t>(plan.carrierFrames + plan.warmupFrames);

    mp3::InfoFrameRequest info;
    info.streamHeader = m_stream.header;
    info.frameCount = plan.frameCount;
    info.audioBytes = prefixBytes + (walked.endBytes - walked.startBytes);
    // Offsets count from the end of the Info frame. Frames of the prefix are spread evenly: with 3
    // frames in 1200 bytes, index 1 gives 400, and index 3 is the track's own first frame at 1200.
    // An empty prefix never reaches the division.
    info.frameOffset = [&](std::uint64_t index) -> std::uint64_t {
        if (index < prefixFrames) {
            return prefixBytes * index / prefixFrames;
        }
        return prefixBytes + walked.offsets.OffsetOf(index - prefixFrames);
    };
    info.delaySamples = plan.delaySamples;
    info.paddingSamples = plan.paddingSamples;
    info.quality = m_quality;
    info.identity = m_identity;
    const std::vector<std::uint8_t> infoFrame = mp3::BuildInfoFrame(info);
    if (infoFrame.empty() || !track.Write(infoFrame.data(), infoFrame.size()) ||
        (!made.empty() && !track.Write(made.data(), made.size()))) {
        return app::PieceCopy::Failed;
    }
    // Warm-up and own frames adjoin in the source, so one copy takes both.
    return app::CopyRangeInPieces(source, plan.copyFromBytes, walked.endBytes, track,
                                  app::CopyUse::TrackOfSplit, pieceDone,
                                  trackAtBytes + infoFrame.size() + made.size());
}

}  // namespace coupilo::split
