#include "split/gapless_plan.h"

#include <algorithm>

#include "mp3/info_frame.h"
#include "mp3/side_info.h"

namespace coupilo::split {
namespace {

// Granules of history that a granule's output depends on: its own overlap with
// the one before, and the synthesis filter's reach into the one before that.
constexpr int kWarmupGranules = 2;

std::uint64_t AreaBytes(const mp3::WalkedFrame& f) {
    return f.lengthBytes - mp3::MainDataOffset(f.header);
}

// The frame count that the silent frames keep aligned: decoders round alike only
// when the granules before the cut agree with the source's modulo 2 (stereo) or
// 4 (mono).
int AlignmentFrames(mp3::FrameHeader w) {
    const int granuleModulus = mp3::IsMono(w) ? 4 : 2;
    return std::max(1, granuleModulus / mp3::GranulesPerFrame(w));
}

}  // namespace

GaplessTrackPlan PlanGaplessTrack(const GaplessStream& stream, const TrackFrames& track) {
    GaplessTrackPlan plan;
    const std::int64_t spf = mp3::SamplesPerFrame(stream.header);
    const auto a = static_cast<std::int64_t>(track.firstFrame);
    const auto b = static_cast<std::int64_t>(track.endFrame);

    // The source's output in the decoder's raw samples, and this track's part.
    const std::int64_t sourceStart =
        stream.gaps.tagged ? stream.gaps.delaySamples + mp3::kDecoderDelaySamples : 0;
    const bool endTrimmed = stream.gaps.tagged && stream.gaps.frameCount.has_value();
    const std::int64_t sourceEnd =
        endTrimmed ? static_cast<std::int64_t>(*stream.gaps.frameCount) * spf -
                         stream.gaps.paddingSamples + mp3::kDecoderDelaySamples
                   : b * spf;
    const std::int64_t from = std::max(a * spf, sourceStart);
    const std::int64_t to = std::max(std::min(b * spf, sourceEnd), from);

    const int wanted = kWarmupGranules / mp3::GranulesPerFrame(stream.header);
    const int warmup = static_cast<int>(
        std::min<std::int64_t>({wanted, a, static_cast<std::int64_t>(track.before.size())}));
    const std::int64_t s = a - warmup;  // the first copied frame
    const int align = AlignmentFrames(stream.header);
    int carriers = 0;
    if (s > 0 || !stream.gaps.tagged) {
        // At least one, and the copied frames start at the source's alignment.
        carriers = static_cast<int>(s % align == 0 ? align : s % align);
    }

    plan.carrierFrames = carriers;
    plan.warmupFrames = warmup;
    plan.copyFromBytes =
        warmup > 0 ? track.before[track.before.size() - warmup].offsetBytes : track.startBytes;
    plan.frameCount = static_cast<std::uint32_t>(carriers + warmup + (b - a));

    if (s > 0) {
        // The reservoir the copied frames reach back to, before the first of them.
        std::vector<const mp3::WalkedFrame*> copied;
        for (std::size_t i = track.before.size() - warmup; i < track.before.size(); ++i) {
            copied.push_back(&track.before[i]);
        }
        for (const mp3::WalkedFrame& f : track.leading) {
            copied.push_back(&f);
        }
        std::int64_t reach = 0;
        std::int64_t areaSoFar = 0;
        for (const mp3::WalkedFrame* f : copied) {
            reach = std::max(reach, static_cast<std::int64_t>(f->mainDataBegin) - areaSoFar);
            areaSoFar += static_cast<std::int64_t>(AreaBytes(*f));
        }
        // Taken from the main-data areas of the frames before, newest first.
        std::uint64_t needed = static_cast<std::uint64_t>(reach);
        for (std::size_t i = track.before.size() - warmup; i-- > 0 && needed > 0;) {
            const mp3::WalkedFrame& f = track.before[i];
            const std::uint64_t area = AreaBytes(f);
            const std::uint64_t take = std::min(area, needed);
            const std::uint64_t end = f.offsetBytes + f.lengthBytes;
            plan.reservoir.insert(plan.reservoir.begin(), ByteRange{end - take, end});
            plan.reservoirBytes += take;
            needed -= take;
        }
    }

    const std::int64_t delay = from - (s - carriers) * spf - mp3::kDecoderDelaySamples;
    const std::int64_t padding = b * spf - to + mp3::kDecoderDelaySamples;
    plan.exact = delay >= 0 && delay <= mp3::kMaxGapSamples && padding >= 0 &&
                 padding <= mp3::kMaxGapSamples;
    plan.delaySamples = static_cast<int>(std::clamp<std::int64_t>(delay, 0, mp3::kMaxGapSamples));
    plan.paddingSamples = static_cast<int>(std::clamp<std::int64_t>(padding, 0, mp3::kMaxGapSamples));
    return plan;
}

}  // namespace coupilo::split
