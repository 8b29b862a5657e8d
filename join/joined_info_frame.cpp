#include "join/joined_info_frame.h"

#include <algorithm>
#include <array>
#include <deque>

#include "mp3/frame_walk.h"
#include "mp3/side_info.h"

namespace coupilo::join {
namespace {

// Silent frames before an input that has no delay of its own: decoders drop
// delay + 529 samples, so the silence takes them and the input keeps its
// first sample. Two for the granule count of stereo MPEG-2, four for mono.
int SilentFramesFor(mp3::FrameHeader w) {
    const int granuleModulus = mp3::IsMono(w) ? 4 : 2;
    // MPEG-1 has two granules a frame and the later versions one, so stereo gets 1 or 2 silent
    // frames and mono 2 or 4.
    return std::max(1, granuleModulus / mp3::GranulesPerFrame(w));
}

// Where an input's first frames are looked for before the whole of it is.
constexpr std::uint64_t kFirstFramesWindowBytes = std::uint64_t{1} << 20;

// The input's own gaps, when decoders honour its tag.
struct InputGaps {
    std::optional<mp3::InfoTag> tag;
    bool honoured = false;
};

InputGaps ReadGaps(app::File& input, std::uint64_t tagFrameBytes, std::uint64_t startBytes) {
    InputGaps gaps;
    // A tag frame lies before the copied range; equal positions mean that no Info frame was left
    // out, so there is no tag to read.
    if (tagFrameBytes < startBytes) {
        gaps.tag = mp3::ReadInfoTagAt(input, tagFrameBytes, startBytes);
        gaps.honoured = gaps.tag && !gaps.tag->variableBitRate && gaps.tag->lame &&
                        gaps.tag->lame->IsHonoured();
    }
    return gaps;
}

// The frames of the two granules before a cut that a gapless track copies
// first: one MPEG-1 frame, two MPEG-2 or 2.5 frames.
int WarmUpFrames(mp3::FrameHeader w) { return std::max(1, 2 / mp3::GranulesPerFrame(w)); }

// A walked frame's bytes; empty on a read fault.
std::vector<std::uint8_t> ReadFrameBytes(app::File& input, const mp3::WalkedFrame& frame) {
    std::vector<std::uint8_t> bytes(frame.lengthBytes);
    if (!input.Seek(frame.offsetBytes)) {
        return {};
    }
    const std::optional<std::size_t> got = input.Read(bytes.data(), bytes.size());
    if (!got || *got != bytes.size()) {
        return {};
    }
    return bytes;
}

}  // namespace

bool JoinedInfoFrame::BeginInput(app::File& input, std::uint64_t tagFrameBytes,
                                 std::uint64_t startBytes, std::uint64_t endBytes) {
    m_walkPending = false;
    std::array<std::uint8_t, 4> head{};
    mp3::FrameHeader header = 0;
    if (endBytes >= startBytes + head.size() && input.Seek(startBytes)) {
        const std::optional<std::size_t> got = input.Read(head.data(), head.size());
        if (got && *got == head.size()) {
            header = mp3::ReadFrameHeader(head.data());
        }
    }
    const bool isAudio = mp3::IsFrameOfStream(header, header);
    const InputGaps gaps = ReadGaps(input, tagFrameBytes, startBytes);
    if (!m_started) {
        if (!isAudio) {
            return false;
        }
        m_started = true;
        m_header = header;
        if (gaps.honoured) {
            m_delaySamples = gaps.tag->lame->DelaySamples();
            m_identity = gaps.tag->lame;
            m_quality = gaps.tag->quality;
        } else {
            m_silentFrames = SilentFramesFor(header);
            m_delaySamples = m_silentFrames * mp3::SamplesPerFrame(header) - mp3::kDecoderDelaySamples;
            for (int i = 0; i < m_silentFrames; ++i) {
                const std::vector<std::uint8_t> frame = mp3::BuildCarrierFrame(header, {});
                m_silence.insert(m_silence.end(), frame.begin(), frame.end());
            }
        }
        const std::optional<int> index = mp3::InfoFrameBitRateIndex(header);
        if (!index) {
            return false;
        }
        m_infoBytes = InfoFrame().size();
    }
    m_walkedFrames = 0;
    m_walkedBytes = endBytes - startBytes;
    m_walkedPadding = gaps.honoured && gaps.tag->frameCount ? gaps.tag->lame->PaddingSamples()
                                                            : mp3::kDecoderDelaySamples;
    if (!isAudio) {
        return true;  // copied as it is, with no frame to count
    }
    m_walkPending = true;
    m_walkStartBytes = startBytes;
    m_walkEndBytes = endBytes;
    m_walkHeader = header;
    return true;
}

bool JoinedInfoFrame::WalkFrames(app::File& input) {
    if (!m_walkPending) {
        return true;
    }
    m_walkPending = false;
    const std::uint64_t startBytes = m_walkStartBytes;
    const std::uint64_t endBytes = m_walkEndBytes;
    const std::uint64_t base = m_silence.size() + m_keptBytes;
    const std::size_t kept = static_cast<std::size_t>(WarmUpFrames(m_header));
    std::deque<mp3::WalkedFrame> last;
    const mp3::FrameWalkResult walked = mp3::WalkFrames(
        input, startBytes, endBytes, endBytes, m_walkHeader, [&](const mp3::WalkedFrame& frame) {
            m_offsets.Add(base + (frame.offsetBytes - startBytes));
            last.push_back(frame);
            if (last.size() > kept) {
                last.pop_front();
            }
        });
    m_walkedFrames = walked.frameCount;
    if (walked.readError) {
        return false;
    }
    m_lastFrames.clear();
    for (const mp3::WalkedFrame& frame : last) {
        std::vector<std::uint8_t> bytes = ReadFrameBytes(input, frame);
        if (bytes.empty()) {
            return false;
        }
        m_lastFrames.push_back(std::move(bytes));
    }
    return true;
}

std::uint64_t JoinedInfoFrame::ContinuationStart(app::File& input, std::uint64_t tagFrameBytes,
                                                 std::uint64_t startBytes, std::uint64_t endBytes) {
    if (!m_started || m_lastFrames.empty()) {
        return startBytes;
    }
    const InputGaps gaps = ReadGaps(input, tagFrameBytes, startBytes);
    if (!gaps.honoured) {
        return startBytes;
    }
    // The decoder drops delay + 529 samples: whole frames of the carrier and
    // the copies, nothing of the track's own first frame.
    const int samplesPerFrame = mp3::SamplesPerFrame(m_header);
    const int dropped = gaps.tag->lame->DelaySamples() + mp3::kDecoderDelaySamples;
    const auto copies = static_cast<int>(m_lastFrames.size());
    if (dropped % samplesPerFrame != 0 || dropped / samplesPerFrame <= copies) {
        return startBytes;
    }
    const int leading = dropped / samplesPerFrame;
    // The walk's first frames do not depend on where it stops: a first walk
    // over one window finds them unless junk fills it, then the whole input.
    std::vector<mp3::WalkedFrame> frames;
    mp3::FrameWalkResult walked;
    for (const std::uint64_t stopAt : {std::min(endBytes, startBytes + kFirstFramesWindowBytes), endBytes}) {
        frames.clear();
        walked = mp3::WalkFrames(input, startBytes, stopAt, endBytes, m_header, [&](const mp3::WalkedFrame& frame) {
            if (frames.size() <= static_cast<std::size_t>(leading)) {
                frames.push_back(frame);
            }
        });
        if (walked.readError || frames.size() > static_cast<std::size_t>(leading) || stopAt == endBytes) {
            break;
        }
    }
    if (walked.readError || frames.size() <= static_cast<std::size_t>(leading)) {
        return startBytes;
    }
    // The copies stand right before the track's own frames, byte for byte the
    // last frames of the input before.
    for (int i = 0; i < copies; ++i) {
        const mp3::WalkedFrame& frame = frames[static_cast<std::size_t>(leading - copies + i)];
        if (ReadFrameBytes(input, frame) != m_lastFrames[static_cast<std::size_t>(i)]) {
            return startBytes;
        }
    }
    return frames[static_cast<std::size_t>(leading)].offsetBytes;
}

void JoinedInfoFrame::KeepInput() {
    m_keptFrames += m_walkedFrames;
    m_keptBytes += m_walkedBytes;
    // Replaced, not summed: only the padding of the last input kept lies at the end of the joined
    // stream.
    m_keptPadding = m_walkedPadding;
    m_walkedFrames = 0;
    m_walkedBytes = 0;
}

std::vector<std::uint8_t> JoinedInfoFrame::Head() const {
    std::vector<std::uint8_t> head = InfoFrame();
    head.insert(head.end(), m_silence.begin(), m_silence.end());
    return head;
}

std::vector<std::uint8_t> JoinedInfoFrame::InfoFrame() const {
    const std::uint64_t silentFrames = static_cast<std::uint64_t>(m_silentFrames);
    mp3::InfoFrameRequest request;
    request.streamHeader = m_header;
    request.frameCount = static_cast<std::uint32_t>(silentFrames + m_keptFrames);
    request.audioBytes = m_silence.size() + m_keptBytes;
    const std::uint64_t silenceBytes = m_silence.size();
    request.frameOffset = [this, silentFrames, silenceBytes](std::uint64_t index) -> std::uint64_t {
        if (index < silentFrames) {
            // The silent frames are built from one header and have equal lengths: of two in 834
            // bytes, the second starts at 417. With no silent frames this branch is not reached,
            // so nothing is divided by zero.
            return silenceBytes * index / silentFrames;
        }
        // The recorded offsets already include the silence, so only the index is shifted. They are
        // empty when the placeholder is sized during the first walk.
        return m_offsets.IsEmpty() ? silenceBytes : m_offsets.OffsetOf(index - silentFrames);
    };
    request.delaySamples = m_delaySamples;
    request.paddingSamples = m_keptPadding;
    request.quality = m_quality;
    request.identity = m_identity;
    return mp3::BuildInfoFrame(request);
}

}  // namespace coupilo::join
