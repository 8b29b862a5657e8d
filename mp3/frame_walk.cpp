#include "mp3/frame_walk.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "mp3/side_info.h"

namespace coupilo::mp3 {
namespace {

// Large enough that the walk costs one read per MiB, small enough to keep the
// run's memory flat.
constexpr std::size_t kWalkWindowBytes = std::size_t{1} << 20;
// Header, CRC and the start of the side information: enough for main_data_begin.
constexpr std::size_t kFrameProbeBytes = 8;

class Window {
public:
    Window(app::File& file, std::uint64_t endBytes) : m_file(file), m_end(endBytes), m_bytes(kWalkWindowBytes) {}

    // The bytes [at, at + count) clipped to the end; empty on a read error.
    std::optional<const std::uint8_t*> Bytes(std::uint64_t at, std::size_t& count) {
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_end - at));
        if (at < m_start || at + count > m_start + m_filled) {
            m_start = at;
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_bytes.size(), m_end - at));
            if (!m_file.Seek(at)) {
                return std::nullopt;
            }
            const std::optional<std::size_t> got = m_file.Read(m_bytes.data(), want);
            if (!got || *got != want) {
                m_filled = 0;
                return std::nullopt;
            }
            m_filled = want;
        }
        return m_bytes.data() + (at - m_start);
    }

private:
    app::File& m_file;
    std::uint64_t m_end;
    std::vector<std::uint8_t> m_bytes;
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
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(w);
        if (!IsFrameOfStream(w, stream) || !length) {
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
        frame.mainDataBegin = MainDataBegin(*bytes, count).value_or(0);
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
