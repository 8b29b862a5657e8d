#pragma once
// Writes the tracks of a gapless split, one after another: each walked frame by
// frame first (for its frame count and TOC), then written as an Info frame, the
// silent frames and warm-up frames of its plan, and its own frames.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/file.h"
#include "mp3/frame_walk.h"
#include "mp3/info_frame.h"
#include "split/gapless_plan.h"

namespace coupilo::split {

class GaplessTracks {
public:
    // The source's audio frames lie in [audioStartBytes, audioEndBytes); its first
    // frame at `firstFrameBytes` is its Info frame when that is before the audio.
    // A first frame that holds an Info tag behind a CRC is stepped over too.
    // Empty when the first audio frame cannot be read.
    static std::optional<GaplessTracks> Begin(app::File& source, std::uint64_t firstFrameBytes,
                                              std::uint64_t audioStartBytes,
                                              std::uint64_t audioEndBytes);

    // A track walked and planned, ready to be written.
    struct Walked {
        bool readError = false;
        bool lastTrack = false;        // the audio ends with this track
        std::uint64_t startBytes = 0;  // its own first frame
        std::uint64_t endBytes = 0;    // where the next track begins
        std::uint64_t frameCount = 0;  // its own frames
        mp3::FrameOffsets offsets;     // from startBytes
        GaplessTrackPlan plan;
    };
    // Walks the next track, from `trackStartBytes` (where the one before ended) up
    // to the first frame at or after `stopAtBytes` (the audio end for the last).
    // Tracks are walked in order, each once; a walk may run on another thread
    // (with a file of its own) while the track before it is written.
    Walked Walk(app::File& source, std::uint64_t trackStartBytes, std::uint64_t stopAtBytes);

    // Writes a walked track to the end of `track`, which holds `trackAtBytes`
    // bytes so far: Failed on a read or write fault. `pieceDone` gets the source
    // offset reached and may stop the copy, as with CopyRangeInPieces.
    app::PieceCopy Write(app::File& source, app::File& track, std::uint64_t trackAtBytes,
                         const Walked& walked,
                         const std::function<bool(std::uint64_t reachedBytes)>& pieceDone) const;
    // Where the first track begins: after the source's Info frame, if any.
    std::uint64_t AudioStartBytes() const { return m_audioStart; }

private:
    GaplessTracks() = default;

    std::uint64_t m_audioStart = 0;
    std::uint64_t m_audioEnd = 0;
    GaplessStream m_stream;
    std::optional<mp3::LameTag> m_identity;
    std::optional<std::uint32_t> m_quality;

    // Touched by Walk only.
    std::uint64_t m_framesBefore = 0;  // frames of the tracks walked so far
    // The last frames walked, at most kPlanContextFrames: a ring whose oldest
    // frame is at m_recentNext once it is full.
    std::array<mp3::WalkedFrame, kPlanContextFrames> m_recent{};
    std::size_t m_recentCount = 0;
    std::size_t m_recentNext = 0;
};

}  // namespace coupilo::split
