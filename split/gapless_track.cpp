#include "split/gapless_track.h"

#include <array>

#include "mp3/frame_header.h"

namespace coupilo::split {
namespace {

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
    if (!mp3::IsFrameOfStream(tracks.m_stream.header, tracks.m_stream.header)) {
        return std::nullopt;
    }
    if (firstFrameBytes < audioStartBytes) {
        const std::optional<mp3::InfoTag> tag =
            mp3::ReadInfoTagAt(source, firstFrameBytes, audioStartBytes);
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
    m_before.assign(m_recent.begin(), m_recent.end());
    m_leading.clear();
    m_offsets = mp3::FrameOffsets{};
    m_trackStart = trackStartBytes;
    const mp3::FrameWalkResult walked = mp3::WalkFrames(
        source, trackStartBytes, stopAtBytes, m_audioEnd, m_stream.header,
        [&](const mp3::WalkedFrame& frame) {
            m_offsets.Add(frame.offsetBytes - trackStartBytes);
            if (m_leading.size() < kPlanContextFrames) {
                m_leading.push_back(frame);
            }
            m_recent.push_back(frame);
            if (m_recent.size() > kPlanContextFrames) {
                m_recent.pop_front();
            }
        });
    if (walked.readError) {
        return {true, false, 0};
    }
    m_trackEnd = walked.stoppedAtBytes;
    m_trackFrames = walked.frameCount;
    TrackFrames frames;
    frames.firstFrame = m_framesBefore;
    frames.endFrame = m_framesBefore + m_trackFrames;
    frames.before = m_before;
    frames.leading = m_leading;
    m_plan = PlanGaplessTrack(m_stream, frames);
    return {false, m_trackEnd >= m_audioEnd, m_trackEnd};
}

bool GaplessTracks::Write(app::File& source, app::File& track,
                          const std::function<void(std::uint64_t reachedBytes)>& pieceDone) {
    std::vector<std::uint8_t> reservoir;
    reservoir.reserve(m_plan.reservoirBytes);
    for (const ByteRange& range : m_plan.reservoir) {
        const std::size_t at = reservoir.size();
        reservoir.resize(at + (range.toBytes - range.fromBytes));
        if (!ReadExactly(source, range.fromBytes, reservoir.data() + at, reservoir.size() - at)) {
            return false;
        }
    }
    std::vector<std::uint8_t> made;
    for (int i = 0; i < m_plan.carrierFrames; ++i) {
        const bool last = i + 1 == m_plan.carrierFrames;
        const std::vector<std::uint8_t> carrier =
            mp3::BuildCarrierFrame(m_stream.header, last ? reservoir : std::vector<std::uint8_t>{});
        if (carrier.empty()) {
            return false;
        }
        made.insert(made.end(), carrier.begin(), carrier.end());
    }
    const std::uint64_t prefixBytes = made.size() + (m_trackStart - m_plan.copyFromBytes);
    const std::uint64_t prefixFrames = static_cast<std::uint64_t>(m_plan.carrierFrames + m_plan.warmupFrames);

    mp3::InfoFrameRequest info;
    info.streamHeader = m_stream.header;
    info.frameCount = m_plan.frameCount;
    info.audioBytes = prefixBytes + (m_trackEnd - m_trackStart);
    info.frameOffset = [&](std::uint64_t index) -> std::uint64_t {
        if (index < prefixFrames) {
            return prefixBytes * index / prefixFrames;
        }
        return prefixBytes + m_offsets.OffsetOf(index - prefixFrames);
    };
    info.delaySamples = m_plan.delaySamples;
    info.paddingSamples = m_plan.paddingSamples;
    info.quality = m_quality;
    info.identity = m_identity;
    const std::vector<std::uint8_t> infoFrame = mp3::BuildInfoFrame(info);
    if (infoFrame.empty() || !track.Write(infoFrame.data(), infoFrame.size()) ||
        (!made.empty() && !track.Write(made.data(), made.size()))) {
        return false;
    }
    if (!app::CopyRangeInPieces(source, m_plan.copyFromBytes, m_trackEnd, track, pieceDone)) {
        return false;
    }
    m_framesBefore += m_trackFrames;
    return true;
}

}  // namespace coupilo::split
