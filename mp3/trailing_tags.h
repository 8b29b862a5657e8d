#pragma once
// The tags that taggers append after the audio of an MP3 file. A decoder reading
// two files joined end to end would meet them in the middle of the stream.
#include <cstdint>
#include <optional>

#include "app/file.h"

namespace coupilo::mp3 {

// Where the tags at the end of the file begin: its size when it ends in none.
// Recognised, one before the other in any order, each by the signature at its
// own end:
//   ID3v1     the last 128 bytes begin with "TAG"
//   APEv2     a 32-byte footer "APETAGEX", version, size (items and footer, as a
//             little-endian 32-bit number), item count, flags (bit 31: a 32-byte
//             header "APETAGEX" comes first), 8 reserved bytes; APEv1 alike
//   Lyrics3v2 "LYRICSBEGIN" ... a 6-digit size of the block before it, "LYRICS200"
//   Lyrics3v1 "LYRICSBEGIN", at most 5100 bytes of text, "LYRICSEND"
//   ID3v2     with its footer: "3DI", two version bytes below 0xFF, a flag byte
//             and the syncsafe size, the tag's header "ID3" 10 + size bytes earlier
// A tag is left out only when it lies wholly at or after `lowestBytes` and its
// start holds what its end says. Empty on a read error.
std::optional<std::uint64_t> TrailingTagsStart(app::File& file, std::uint64_t lowestBytes,
                                               std::uint64_t sizeBytes);

}  // namespace coupilo::mp3
