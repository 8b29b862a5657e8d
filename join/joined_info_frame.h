#pragma once
// The one Info frame of a gapless join, for the whole joined stream: its frame
// count, byte count and TOC, the first input's encoder delay and the last
// input's padding. It is written first as a placeholder and again, with the
// totals of the inputs copied whole, when the run ends.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/file.h"
#include "mp3/frame_header.h"
#include "mp3/info_frame.h"

namespace coupilo::join {

class JoinedInfoFrame {
public:
    // Walks an input's frames in [startBytes, endBytes); its own Info frame, when
    // it has one, stands at `tagFrameBytes` (before startBytes). The first input
    // fixes the stream: false when it has no Layer III frame to take it from, or
    // on a read error.
    bool WalkInput(app::File& input, std::uint64_t tagFrameBytes, std::uint64_t startBytes,
                   std::uint64_t endBytes) {
        return BeginInput(input, tagFrameBytes, startBytes, endBytes) && WalkFrames(input);
    }
    // WalkInput in two steps. BeginInput reads the input's first frame and its
    // tag (so Head is valid after the first input's); WalkFrames then walks its
    // frames on `input` or on a handle of its own. While WalkFrames runs, no
    // other call may be made on this object: it may run on another thread while
    // the input is copied, the caller joining it before the next call.
    bool BeginInput(app::File& input, std::uint64_t tagFrameBytes, std::uint64_t startBytes,
                    std::uint64_t endBytes);
    bool WalkFrames(app::File& input);
    // The input walked last was copied whole: its frames count.
    void KeepInput();

    // Where an input after the first begins to play on from the one before:
    // past the silent carrier frames and the copies of that input's last
    // frames that a gapless track of a split begins with (its LAME delay drops
    // exactly their samples), so a split rejoined gives its source back.
    // `startBytes` for any other input. Call before the input's WalkInput.
    std::uint64_t ContinuationStart(app::File& input, std::uint64_t tagFrameBytes, std::uint64_t startBytes,
                                    std::uint64_t endBytes);

    // What goes before the first input: the Info frame as a placeholder, then the
    // silent frames that keep the first input's start when it has no delay of its
    // own. Valid after the first WalkInput.
    std::vector<std::uint8_t> Head() const;
    std::uint64_t HeadBytes() const { return m_infoBytes + m_silence.size(); }
    // The Info frame for the inputs kept so far; same length as Head's.
    std::vector<std::uint8_t> InfoFrame() const;

private:
    bool m_started = false;
    mp3::FrameHeader m_header = 0;
    std::optional<mp3::LameTag> m_identity;
    std::optional<std::uint32_t> m_quality;
    int m_delaySamples = 0;
    int m_silentFrames = 0;
    std::vector<std::uint8_t> m_silence;
    std::uint64_t m_infoBytes = 0;

    std::uint64_t m_keptFrames = 0;
    std::uint64_t m_keptBytes = 0;  // of the inputs' audio
    int m_keptPadding = mp3::kDecoderDelaySamples;
    // Of every frame walked, from after the head. A run that does not keep an
    // input ends with it, so its frames are only ever past the kept ones.
    mp3::FrameOffsets m_offsets;

    // The last frames of the input walked last (as many as a track's warm-up
    // copies), their bytes.
    std::vector<std::vector<std::uint8_t>> m_lastFrames;

    // The input walked last, until it is kept.
    std::uint64_t m_walkedFrames = 0;
    std::uint64_t m_walkedBytes = 0;
    int m_walkedPadding = mp3::kDecoderDelaySamples;
    // The frames BeginInput left to WalkFrames: none when the input is no audio.
    bool m_walkPending = false;
    std::uint64_t m_walkStartBytes = 0;
    std::uint64_t m_walkEndBytes = 0;
    mp3::FrameHeader m_walkHeader = 0;
};

}  // namespace coupilo::join
