/*
 * Reads the Xing or Info tag of a Layer III frame and builds frames that hold no audio of their
 * own: an Info frame, a Xing frame and a carrier for reservoir bytes. The builders share one path:
 * MadeHeader derives a header from the stream's, a bit rate is chosen whose frame is long enough,
 * and a zero-filled frame of that length is written into. ReadInfoTagAt fetches bytes from a file
 * and leaves the parsing to ReadInfoTag. FrameOffsets gathers frame positions in bounded memory,
 * in the form a request's TOC lookup needs.
 */
#include "mp3/info_frame.h"

#include <algorithm>
#include <cstring>

#include "mp3/side_info.h"

namespace coupilo::mp3 {
namespace {

constexpr std::uint32_t kFlagFrames = 1;
constexpr std::uint32_t kFlagBytes = 2;
constexpr std::uint32_t kFlagToc = 4;
constexpr std::uint32_t kFlagQuality = 8;
// This is 120 bytes and holds only when all four flags are set, as BuildInfoFrame sets them.
// ReadInfoTag can't use it, since a field whose flag is clear takes no room.
constexpr std::size_t kTagFieldsBytes = 4 + 4 + 4 + 4 + kTocEntries + 4;  // marker to quality
constexpr std::size_t kEncoderBytes = 9;
constexpr std::size_t kDelayAt = 21;       // in the LAME extension
constexpr std::size_t kMusicLengthAt = 28;
constexpr std::size_t kMusicCrcAt = 32;
constexpr std::size_t kTagCrcAt = 34;
constexpr char kOwnEncoder[] = "LAME3.100";
constexpr std::uint8_t kOwnRevisionAndMethod = 0x01;  // revision 0, constant bit rate
// Index 0 means free format and 15 is not valid, so a made frame uses 1 to 14.
constexpr int kHighestBitRateIndex = 14;

std::uint32_t ReadBig32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

void WriteBig32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// Where the tag starts in a frame of this header: after the side information,
// counted as if no CRC followed the header.
std::size_t TagOffset(FrameHeader w) { return 4 + SideInfoBytes(w); }

// A header for a frame of our own: the stream's version, rate, mode, copyright
// and emphasis; no CRC, no padding, no mode extension; the given bit rate.
FrameHeader MadeHeader(FrameHeader stream, int bitRateIndex) {
    FrameHeader w = stream;
    w |= FrameHeader{1} << 16;       // protection bit 1: no CRC
    w &= ~(FrameHeader{1} << 9);     // no padding
    w &= ~(FrameHeader{3} << 4);     // mode extension 0
    // The bit-rate index fills bits 12 to 15; the old one is cleared first, or the two would be
    // ORed together.
    w = (w & ~FrameHeader{0xF000}) | (static_cast<FrameHeader>(bitRateIndex) << 12);
    return w;
}

// The bit rate at which a made frame holds `bytes` from its first byte: the
// stream's own when it does, else the smallest that does.
std::optional<int> BitRateIndexHolding(FrameHeader stream, std::size_t bytes) {
    // Measures the frame as it will be made, without padding, so a padded stream header does not
    // make it look a byte longer.
    const auto holds = [&](int index) {
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(MadeHeader(stream, index));
        return length && *length >= bytes;
    };
    const int own = BitRateIndexOf(stream);
    // An own index of 0 or 15 gives no usable length, so such a stream goes to the search below.
    if (own >= 1 && own <= kHighestBitRateIndex && holds(own)) {
        return own;
    }
    // Layer III bit rates rise with the index, so the first that holds is the smallest.
    for (int index = 1; index <= kHighestBitRateIndex; ++index) {
        if (holds(index)) {
            return index;
        }
    }
    return std::nullopt;
}

// Bit-rate index 1 is only a placeholder: the side information's size depends on version and mode,
// not on the bit rate. MPEG-1 stereo needs 36 + 120 + 36 = 192 bytes; at 44.1 kHz a 56 kbit/s
// frame has 182 and a 64 kbit/s frame 208, so 64 is the smallest that does.
std::size_t InfoFrameNeeds(FrameHeader stream) {
    return TagOffset(MadeHeader(stream, 1)) + kTagFieldsBytes + kLameTagBytes;
}

}  // namespace

// Takes the low bit of each byte first. Passing an earlier result as `crc` continues the sum over
// a further run of bytes.
std::uint16_t LameCrc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc) {
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::string LameTag::Encoder() const {
    std::string text;
    for (std::size_t i = 0; i < kEncoderBytes && bytes[i] != 0; ++i) {
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

// The delay is byte 21 and the high half of byte 22; the padding is the low half of byte 22 and
// byte 23. The bytes 45 13 E8 give a delay of 0x451 = 1105 and a padding of 0x3E8 = 1000.
int LameTag::DelaySamples() const {
    return (bytes[kDelayAt] << 4) | (bytes[kDelayAt + 1] >> 4);
}

int LameTag::PaddingSamples() const {
    return ((bytes[kDelayAt + 1] & 0x0F) << 8) | bytes[kDelayAt + 2];
}

bool LameTag::IsHonoured() const {
    return std::memcmp(bytes.data(), "LAME", 4) == 0 || std::memcmp(bytes.data(), "Lavf", 4) == 0 ||
           std::memcmp(bytes.data(), "Lavc", 4) == 0;
}

std::optional<InfoTag> ReadInfoTag(const std::uint8_t* frame, std::size_t available) {
    if (available < 4) {
        return std::nullopt;
    }
    const FrameHeader w = ReadFrameHeader(frame);
    if (!IsFrameHeader(w) || LayerBitsOf(w) != 1) {
        return std::nullopt;
    }
    const bool crc = ((w >> 16) & 1) == 0;
    // The first place ignores a CRC, the second lies 2 bytes later and is tried only when the
    // header's protection bit is 0.
    for (const std::size_t at : {TagOffset(w), TagOffset(w) + 2}) {
        // The marker and the flags must both fit; the second place lies further on, so it can't
        // fit either.
        if (at + 8 > available) {
            break;
        }
        const bool xing = std::memcmp(frame + at, "Xing", 4) == 0;
        if (!xing && std::memcmp(frame + at, "Info", 4) != 0) {
            if (!crc) {
                break;  // only a frame with a CRC has the second place
            }
            continue;
        }
        InfoTag tag;
        tag.variableBitRate = xing;
        const std::uint32_t flags = ReadBig32(frame + at + 4);
        std::size_t p = at + 8;
        // Steps `p` over a field when its flag is set, so the calls below must stay in file order.
        // A field that runs past `available` comes back empty, but `p` stays beyond the end, and
        // so the later fields and the extension are dropped too.
        const auto field = [&](std::uint32_t flag, std::size_t bytes) -> std::optional<std::size_t> {
            if ((flags & flag) == 0) {
                return std::nullopt;
            }
            const std::size_t here = p;
            p += bytes;
            if (p > available) {
                return std::nullopt;
            }
            return here;
        };
        if (const auto f = field(kFlagFrames, 4)) {
            tag.frameCount = ReadBig32(frame + *f);
        }
        if (const auto f = field(kFlagBytes, 4)) {
            tag.streamBytes = ReadBig32(frame + *f);
        }
        // The TOC itself is not kept; the call is needed to move `p` past its 100 bytes.
        field(kFlagToc, kTocEntries);
        if (const auto f = field(kFlagQuality, 4)) {
            tag.quality = ReadBig32(frame + *f);
        }
        // Decoders take the delay and padding whenever their three bytes are in
        // the frame: old ffmpeg wrote Info frames that end just after them, with
        // the music length and the CRCs past the frame's end. What lies past it
        // is not the tag's and reads as zero.
        if (p + kDelayAt + 3 <= available && frame[p] >= 0x20 && frame[p] < 0x7F) {
            // The extension has no flag of its own: a printable first byte, taken as the start of
            // an encoder name, is what marks it as present.
            LameTag lame;
            std::memcpy(lame.bytes.data(), frame + p, std::min(kLameTagBytes, available - p));
            tag.lame = lame;
        }
        return tag;
    }
    return std::nullopt;
}

std::optional<int> InfoFrameBitRateIndex(FrameHeader streamHeader) {
    return BitRateIndexHolding(streamHeader, InfoFrameNeeds(streamHeader));
}

// When the 513th entry goes in, every second one is dropped and the stride doubles. Frame 512
// fills the list at stride 1: frames 0, 2, ... 512 stay as 257 entries, and frame 514 is the next
// one kept. The newest entry has an even place and survives, so the kept offsets remain evenly
// spaced.
void FrameOffsets::Add(std::uint64_t offsetBytes) {
    if ((m_count & (m_stride - 1)) == 0) {  // the stride is a power of two
        m_kept.push_back(offsetBytes);
        if (m_kept.size() > kMaxSamples) {
            std::size_t out = 0;
            for (std::size_t in = 0; in < m_kept.size(); in += 2) {
                m_kept[out++] = m_kept[in];
            }
            m_kept.resize(out);
            m_stride *= 2;
        }
    }
    ++m_count;
}

std::uint64_t FrameOffsets::OffsetOf(std::uint64_t index) const {
    if (m_kept.empty()) {
        return 0;
    }
    // Frames after the last kept one use that entry as their base, and their offset is extended by
    // the last known gap. With stride 2 and kept offsets 0, 834 and 1670, frame 3 gives 834 + 836
    // * 1 / 2 = 1252, and frame 5 gives 1670 + 836 * 1 / 2 = 2088.
    const std::uint64_t j = std::min<std::uint64_t>(index / m_stride, m_kept.size() - 1);
    const std::uint64_t past = index - j * m_stride;
    if (j + 1 < m_kept.size()) {
        return m_kept[j] + (m_kept[j + 1] - m_kept[j]) * past / m_stride;
    }
    // A single kept offset has no gap to extend from.
    if (j == 0) {
        return m_kept[0];
    }
    return m_kept[j] + (m_kept[j] - m_kept[j - 1]) * past / m_stride;
}

std::vector<std::uint8_t> BuildInfoFrame(const InfoFrameRequest& request) {
    const std::optional<int> index = InfoFrameBitRateIndex(request.streamHeader);
    if (!index) {
        return {};
    }
    const FrameHeader w = MadeHeader(request.streamHeader, *index);
    // The index was chosen because its frame has a length, so the optional holds a value here.
    const std::uint32_t length = *LayerIIIFrameBytes(w);
    std::vector<std::uint8_t> frame(length, 0);
    WriteBig32(frame.data(), w);

    const std::uint64_t totalBytes = request.audioBytes + length;
    // The tag's byte counts have 32 bits; a larger total is held at the maximum rather than
    // wrapped to a small number.
    const auto clamped32 = [](std::uint64_t value) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
    };
    std::uint8_t* tag = frame.data() + TagOffset(w);
    std::memcpy(tag, "Info", 4);
    WriteBig32(tag + 4, kFlagFrames | kFlagBytes | kFlagToc | kFlagQuality);
    WriteBig32(tag + 8, request.frameCount);
    WriteBig32(tag + 12, clamped32(totalBytes));
    std::uint8_t* toc = tag + 16;
    // Entry i is the place of the frame at i percent of the count, in 256ths of the whole stream,
    // this frame included. With 1000 frames of 417 bytes behind a 417-byte Info frame, entry 50 is
    // frame 500 at 208500, and 208917 * 256 / 417417 gives 128.
    for (std::size_t i = 0; i < kTocEntries; ++i) {
        const std::uint64_t frameIndex = request.frameCount * std::uint64_t{i} / kTocEntries;
        // The divisor is at least 1, so a request without frames does not divide by zero.
        std::uint64_t at = frameIndex * request.audioBytes / std::max<std::uint32_t>(request.frameCount, 1);
        if (request.frameOffset) {
            at = request.frameOffset(frameIndex);
        }
        toc[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (length + at) * 256 / totalBytes));
    }
    // The quality flag is set even when no quality is given, and 0 is stored, so that the
    // extension starts 120 bytes after the marker.
    WriteBig32(tag + 116, request.quality.value_or(0));

    std::uint8_t* lame = tag + kTagFieldsBytes;
    if (request.identity) {
        // This also copies the source's delay, padding, length and CRCs, which the writes below
        // must replace.
        std::memcpy(lame, request.identity->bytes.data(), kLameTagBytes);
    } else {
        std::memcpy(lame, kOwnEncoder, kEncoderBytes);
        lame[kEncoderBytes] = kOwnRevisionAndMethod;
    }
    // Without the clamp, a padding over 4095 would spill into the delay's low bits in the shared
    // byte.
    const int delay = std::clamp(request.delaySamples, 0, kMaxGapSamples);
    const int padding = std::clamp(request.paddingSamples, 0, kMaxGapSamples);
    lame[kDelayAt] = static_cast<std::uint8_t>(delay >> 4);
    lame[kDelayAt + 1] = static_cast<std::uint8_t>(((delay & 0x0F) << 4) | (padding >> 8));
    lame[kDelayAt + 2] = static_cast<std::uint8_t>(padding & 0xFF);
    WriteBig32(lame + kMusicLengthAt, clamped32(totalBytes));
    // A copied identity brings the music CRC of the source's audio, which need not match this
    // stream.
    lame[kMusicCrcAt] = 0;
    lame[kMusicCrcAt + 1] = 0;
    // The CRC comes last because it covers everything before it; a later change to those bytes
    // would make it wrong.
    const std::size_t crcAt = static_cast<std::size_t>(lame + kTagCrcAt - frame.data());
    const std::uint16_t crc = LameCrc16(frame.data(), crcAt);
    frame[crcAt] = static_cast<std::uint8_t>(crc >> 8);
    frame[crcAt + 1] = static_cast<std::uint8_t>(crc & 0xFF);
    return frame;
}

std::vector<std::uint8_t> BuildXingFrame(const InfoFrameRequest& request) {
    constexpr std::size_t kXingFieldsBytes = 4 + 4 + 4 + 4 + kTocEntries;  // marker to TOC
    const std::size_t needs = TagOffset(MadeHeader(request.streamHeader, 1)) + kXingFieldsBytes;
    std::optional<int> index;
    // Starts at the lowest rate and ignores the stream's own. MPEG-1 stereo needs 36 + 116 = 152
    // bytes, which at 44.1 kHz means 48 kbit/s with 156 bytes.
    for (int i = 1; i <= kHighestBitRateIndex && !index; ++i) {
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(MadeHeader(request.streamHeader, i));
        if (length && *length >= needs) {
            index = i;
        }
    }
    if (!index) {
        return {};
    }
    const FrameHeader w = MadeHeader(request.streamHeader, *index);
    const std::uint32_t length = *LayerIIIFrameBytes(w);
    std::vector<std::uint8_t> frame(length, 0);
    WriteBig32(frame.data(), w);
    const std::uint64_t totalBytes = request.audioBytes + length;
    std::uint8_t* tag = frame.data() + TagOffset(w);
    std::memcpy(tag, "Xing", 4);
    WriteBig32(tag + 4, kFlagFrames | kFlagBytes | kFlagToc);
    WriteBig32(tag + 8, request.frameCount);
    WriteBig32(tag + 12, static_cast<std::uint32_t>(std::min<std::uint64_t>(totalBytes, 0xFFFFFFFFu)));
    std::uint8_t* toc = tag + 16;
    for (std::size_t i = 0; i < kTocEntries; ++i) {
        const std::uint64_t frameIndex = request.frameCount * std::uint64_t{i} / kTocEntries;
        std::uint64_t at = frameIndex * request.audioBytes / std::max<std::uint32_t>(request.frameCount, 1);
        if (request.frameOffset) {
            at = request.frameOffset(frameIndex);
        }
        toc[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (length + at) * 256 / totalBytes));
    }
    return frame;
}

std::vector<std::uint8_t> BuildCarrierFrame(FrameHeader streamHeader,
                                            const std::vector<std::uint8_t>& reservoir) {
    // Four zero bytes before the reservoir: copied bytes can never put "Xing" or
    // "Info" where a reader looks for a header frame's tag.
    const std::size_t needs = MainDataOffset(MadeHeader(streamHeader, 1)) + 4 + reservoir.size();
    // A full MPEG-1 reservoir of 511 bytes in stereo needs 36 + 4 + 511 = 551 bytes. At 44.1 kHz a
    // 128 kbit/s stream has only 417, so the frame is made at 192 kbit/s with 626.
    const std::optional<int> index = BitRateIndexHolding(streamHeader, needs);
    if (!index) {
        return {};
    }
    const FrameHeader w = MadeHeader(streamHeader, *index);
    std::vector<std::uint8_t> frame(*LayerIIIFrameBytes(w), 0);
    WriteBig32(frame.data(), w);
    // The reservoir must end with the frame, as the next frame's main_data_begin counts backwards
    // from there; spare room stays zero in front of it.
    std::copy(reservoir.begin(), reservoir.end(), frame.end() - static_cast<std::ptrdiff_t>(reservoir.size()));
    return frame;
}

}  // namespace coupilo::mp3

namespace coupilo::mp3 {

std::optional<InfoTag> ReadInfoTagAt(app::File& file, std::uint64_t frameOffsetBytes,
                                     std::uint64_t endBytes) {
    // The largest tag offset (4 + 32 + 2) and everything up to its tag CRC.
    constexpr std::size_t kProbeBytes = 38 + 120 + kLameTagBytes;
    // Also keeps the subtraction below from wrapping.
    if (frameOffsetBytes >= endBytes) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kProbeBytes> probe{};
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(probe.size(), endBytes - frameOffsetBytes));
    if (!file.Seek(frameOffsetBytes)) {
        return std::nullopt;
    }
    const std::optional<std::size_t> got = file.Read(probe.data(), want);
    if (!got) {
        return std::nullopt;
    }
    // Only what the frame itself holds counts.
    const FrameHeader w = *got >= 4 ? ReadFrameHeader(probe.data()) : 0;
    // Stops a short frame from lending the next frame's bytes to its tag. A header that gives no
    // length leaves the bytes read as the only limit.
    const std::size_t frameBytes = LayerIIIFrameBytes(w).value_or(static_cast<std::uint32_t>(*got));
    return ReadInfoTag(probe.data(), std::min(*got, frameBytes));
}

}  // namespace coupilo::mp3
