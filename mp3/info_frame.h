#pragma once
// The Xing "Info" frame at the start of a constant-bit-rate file, and the other
// frames a gapless output is made of that hold no audio of their own.
//
// An Info frame is a Layer III frame whose side information is zero (it decodes
// to silence, and players that know it skip it), holding from 4 + side
// information (counted without a CRC, as encoders and decoders place it):
//   "Info" or "Xing"  flags (4, big-endian: 1 frames, 2 bytes, 4 TOC, 8 quality)
//   frames (4)  bytes (4)  TOC (100)  quality (4)       each when its flag is set
// then the LAME extension of 36 bytes:
//   0 encoder (9)  9 revision/method  10 lowpass  11 replay gain (8)  19 flags/ATH
//   20 bit rate  21 delay (12 bits) and padding (12 bits)  24 misc  25 gain
//   26 preset/surround (2)  28 music length (4)  32 music CRC (2)  34 tag CRC (2)
// The tag CRC covers the frame from its first byte up to the tag CRC itself (190
// bytes for MPEG-1 stereo). Decoders drop delay + 529 samples at the start and
// padding - 529 at the end of the frames the Info frame counts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/file.h"
#include "mp3/frame_header.h"

namespace coupilo::mp3 {

inline constexpr std::size_t kLameTagBytes = 36;
inline constexpr std::size_t kTocEntries = 100;
// The decoder's own delay, which decoders add to the delay field and take off the
// padding field.
inline constexpr int kDecoderDelaySamples = 529;
// The largest value of the 12-bit delay and padding fields.
inline constexpr int kMaxGapSamples = 4095;

// CRC-16 with the reflected polynomial 0xA001, as the LAME extension uses it.
std::uint16_t LameCrc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc = 0);

// The LAME extension as it stands in a file.
struct LameTag {
    std::array<std::uint8_t, kLameTagBytes> bytes{};
    std::string Encoder() const;  // the 9 encoder bytes, up to the first zero
    int DelaySamples() const;
    int PaddingSamples() const;
    // True when decoders take the delay and padding from it: ffmpeg reads them only
    // behind an encoder string that begins with "LAME", "Lavf" or "Lavc".
    bool IsHonoured() const;
};

struct InfoTag {
    bool variableBitRate = false;  // "Xing" rather than "Info"
    std::optional<std::uint32_t> frameCount;
    std::optional<std::uint32_t> streamBytes;
    std::optional<std::uint32_t> quality;
    std::optional<LameTag> lame;  // when the extension follows and names an encoder
};

// The tag of the frame whose first `available` bytes are at `frame`: "Info" or
// "Xing" at 4 + side information, else 2 bytes later (behind a CRC). Empty when
// the frame holds neither or is cut short.
std::optional<InfoTag> ReadInfoTag(const std::uint8_t* frame, std::size_t available);

// The bit-rate index of an Info frame for a stream of `streamHeader`'s version,
// rate and mode: the stream's own when a frame of it holds the tag with its LAME
// extension, else the smallest that does. Empty when none does.
std::optional<int> InfoFrameBitRateIndex(FrameHeader streamHeader);

// Offsets of the frames of a stream, kept at every 2^k-th frame so that any
// length of stream needs at most kMaxSamples entries; enough for a TOC.
class FrameOffsets {
public:
    static constexpr std::size_t kMaxSamples = 512;
    // Frames in order; `offsetBytes` from the first byte after the Info frame.
    void Add(std::uint64_t offsetBytes);
    std::uint64_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // The offset of frame `index` (< Count()), between two kept frames by
    // proportion.
    std::uint64_t OffsetOf(std::uint64_t index) const;

private:
    std::vector<std::uint64_t> m_kept;  // the offsets of frames 0, s, 2s, ...
    std::uint64_t m_stride = 1;
    std::uint64_t m_count = 0;
};

struct InfoFrameRequest {
    FrameHeader streamHeader = 0;   // an audio frame of the stream: version, rate, mode
    std::uint32_t frameCount = 0;   // audio frames after the Info frame
    std::uint64_t audioBytes = 0;   // bytes after the Info frame
    // For the TOC: the offset of an audio frame from the first byte after the
    // Info frame, by its index; a straight line when empty.
    std::function<std::uint64_t(std::uint64_t frameIndex)> frameOffset;
    int delaySamples = 0;           // 0 to kMaxGapSamples
    int paddingSamples = 0;         // 0 to kMaxGapSamples
    std::optional<std::uint32_t> quality;
    // The source's own LAME extension, whose identity (encoder, flags, gain, preset)
    // the new one keeps; else a new one is written (encoder "LAME3.100").
    std::optional<LameTag> identity;
};

// The whole Info frame, without a CRC: frames, bytes (this frame included), TOC,
// quality, then the LAME extension with the delay, padding, music length and tag
// CRC set. The music CRC is left 0: it is not known without reading every byte.
// Empty when no bit rate can hold the tag.
std::vector<std::uint8_t> BuildInfoFrame(const InfoFrameRequest& request);

// The Xing header frame that begins a track of a variable-rate stream: "Xing",
// frames, bytes (this frame included) and TOC, without a LAME extension (so no
// decoder drops samples for it), at `request.streamHeader`'s version, rate and
// mode and the smallest bit rate whose frame holds it, without a CRC. The TOC
// goes by frame index: every frame of one stream lasts as long. Delay, padding,
// quality and identity are not read. Empty when no bit rate holds it.
std::vector<std::uint8_t> BuildXingFrame(const InfoFrameRequest& request);

// A frame that decodes to silence (side information zero, main_data_begin 0) and
// holds `reservoir` at the end of its main-data area, where the next frame's
// main_data_begin finds it. At `streamHeader`'s version, rate and mode, without a
// CRC, at the stream's bit rate when its main-data area holds the reservoir and 4
// zero bytes in front of it, else at the smallest that does. Empty when none does.
std::vector<std::uint8_t> BuildCarrierFrame(FrameHeader streamHeader,
                                            const std::vector<std::uint8_t>& reservoir);

// The Info or Xing tag of the frame at `frameOffsetBytes` of the file; empty
// when there is none or it cannot be read. Leaves the position moved.
std::optional<InfoTag> ReadInfoTagAt(app::File& file, std::uint64_t frameOffsetBytes,
                                     std::uint64_t endBytes);

}  // namespace coupilo::mp3
