#pragma once
// Where a stream really begins: at a header that the frames after it confirm.
// Junk before a stream (a tag library's padding, the end of a picture, a
// broken download) holds bytes that pass the header test now and then, and a
// single header taken on its own would start the stream in the junk. Every
// intake (the source analysis, the stream report, the join's copy range)
// decides here.
#include <cstdint>
#include <functional>
#include <optional>

#include "app/file.h"
#include "mp3/frame_header.h"

namespace coupilo::mp3 {

// How many headers, the first included, must follow one another for a header
// to start a stream; fewer do when the last frame ends where the audio does.
inline constexpr int kChainFrames = 4;

// The four bytes at an offset read as a header word: 0 (never a header) when
// fewer than 4 bytes are left before the audio end, empty on a read error.
using HeaderWordAt = std::function<std::optional<FrameHeader>(std::uint64_t)>;

enum class ChainCheck { Chained, Broken, ReadError };

// Whether the header `w` at `offsetBytes` starts a chain of kChainFrames
// headers of one format (version, layer, sampling rate; any bit rate), each
// header at the length the one before gives (Layer I, II and III lengths), or
// a shorter chain whose last frame ends at `audioEndBytes` or just before a tag
// ("TAG", "ID3", "APETAGEX", "LYRICS"). A lone frame counts that way too, so
// an Info frame alone chains: the caller sees that it holds no audio. Free
// format has no length in its header: the next free-format header of its
// format within 8 KiB gives one, and the frames after it must keep it (a
// padded one a byte longer), three frames in all.
ChainCheck CheckFrameChain(FrameHeader w, std::uint64_t offsetBytes, std::uint64_t audioEndBytes,
                           const HeaderWordAt& wordAt);

// The same, reading the words from `file` (the position is left moved).
ChainCheck CheckFrameChain(app::File& file, FrameHeader w, std::uint64_t offsetBytes,
                           std::uint64_t audioEndBytes);

// The frame length of a Layer I, II or III header, padding included; empty for
// free format and reserved fields.
std::optional<std::uint32_t> FrameBytesOf(FrameHeader w);

}  // namespace coupilo::mp3
