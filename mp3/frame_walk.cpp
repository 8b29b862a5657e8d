#include "mp3/frame_walk.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "mp3/side_info.h"

namespace coupilo::mp3 {
namespace {

// Large enough that the walk costs one read per MiB, small enough to keep the
// run's memory flat.
constexpr std::size_t kWalkWindowBytes = std::size_t{1} << 20;
// Header, CRC and the start of the side information: enough for main_data_begin.
constexpr std::size_t kFrameProbeBytes = 8;

// Whether a word is a frame of the stream, and its length, depend only on its
// sync, version, layer, bit-rate, sampling-rate and emphasis bits, and the
// padding bit adds one byte; the other bits (CRC, private, channel mode, mode
// extension, copyright, original) change neither.
constexpr FrameHeader kPaddingBit = FrameHeader{1} << 9;
constexpr FrameHeader kLengthBits = 0xFFFF'FC03;  // bits 31-10 and 1-0

// The last frame's answers, for the next frames of the same bits: a stream at
// one bit rate asks IsFrameOfStream and LayerIIIFrameBytes once.
class FrameLengths {
public:
    explicit FrameLengths(FrameHeader stream) : m_stream(stream) {}

    // The length of `w` when it is a frame of the stream.
    std::optional<std::uint32_t> Of(FrameHeader w) {
        const FrameHeader key = w & kLengthBits;
        if (!m_known || key != m_key) {
            const FrameHeader unpadded = w & ~kPaddingBit;
            const std::optional<std::uint32_t> length = LayerIIIFrameBytes(unpadded);
            if (!IsFrameOfStream(unpadded, m_stream) || !length) {
                return std::nullopt;  // not cached: junk rarely repeats
            }
            m_known = true;
            m_key = key;
            m_unpaddedBytes = *length;
        }
        return m_unpaddedBytes + ((w & kPaddingBit) != 0 ? 1u : 0u);
    }

private:
    FrameHeader m_stream;
    bool m_known = false;
    FrameHeader m_key = 0;
    std::uint32_t m_unpaddedBytes = 0;
};

class Window {
public:
    // The buffer is left uninitialised: only bytes read into it are looked at.
    Window(app::File& file, std::uint64_t endBytes)
        : m_file(file), m_end(endBytes), m_bytes(new std::uint8_t[kWalkWindowBytes]) {}

    // The bytes [at, at + count) clipped to the end; empty on a read error.
    std::optional<const std::uint8_t*> Bytes(std::uint64_t at, std::size_t& count) {
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_end - at));
        if (at < m_start || at + count > m_start + m_filled) {
            m_start = at;
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kWalkWindowBytes, m_end - at));
            if (!m_file.Seek(at)) {
                return std::nullopt;
            }
            const std::optional<std::size_t> got = m_file.Read(m_bytes.get(), want);
            if (!got || *got != want) {
                m_filled = 0;
                return std::nullopt;
            }
            m_filled = want;
        }
        return m_bytes.get() + (at - m_start);
    }

private:
    app::File& m_file;
    std::uint64_t m_end;
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::uint64_t m_start = 0;
    std::size_t m_filled = 0;
};

}  // namespace

bool IsFrameOfStream(FrameHeader w, FrameHeader stream) {
    constexpr FrameHeader kVersionLayerRate = (FrameHeader{3} << 19) | (FrameHeader{3} << 17) | (FrameHeader{3} << 10);
    return IsFrameHeader(w) && LayerBitsOf(w) == 1 && BitRateIndexOf(w) != 0 &&
           (w & kVersionLayerRate) == (stream & kVersionLayerRate);
}

FrameWalkResult WalkFrames(app::File& file, std::uint64_t fromBytes, std::uint64_t stopAtBytes,
                           std::uint64_t endBytes, FrameHeader stream,
                           const std::function<void(const WalkedFrame&)>& visit) {
    FrameWalkResult result;
    Window window(file, endBytes);
    FrameLengths lengths(stream);
    std::uint64_t at = fromBytes;
    while (at < stopAtBytes && at + 4 <= endBytes) {
        std::size_t count = kFrameProbeBytes;
        const std::optional<const std::uint8_t*> bytes = window.Bytes(at, count);
        if (!bytes) {
            result.readError = true;
            result.stoppedAtBytes = at;
            return result;
        }
        const FrameHeader w = ReadFrameHeader(*bytes);
        const std::optional<std::uint32_t> length = lengths.Of(w);
        if (!length) {
            ++at;  // not a frame of the stream: step over the byte
            continue;
        }
        if (at + *length > endBytes) {
            break;  // cut short by the end
        }
        WalkedFrame frame;
        frame.offsetBytes = at;
        frame.header = w;
        frame.lengthBytes = *length;
        frame.mainDataBegin = MainDataBeginOfLayerIII(w, *bytes, count).value_or(0);
        visit(frame);
        ++result.frameCount;
        at += *length;
    }
    // Stopped by a frame at or after the stop: the next part begins with it. Else
    // the walk ran into the end, and what is left up to it belongs to this part.
    result.stoppedAtBytes = at >= stopAtBytes ? at : endBytes;
    return result;
}

}  // namespace coupilo::mp3
