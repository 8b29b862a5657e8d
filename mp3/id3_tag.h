#pragma once
// ID3 tags: the ID3v1 trailer (the last 128 bytes of a file, when they begin with
// "TAG") and the leading ID3v2 tags that the frame scan steps over.
#include <array>
#include <cstdint>

#include "app/file.h"

namespace coupilo::mp3 {

inline constexpr std::size_t kId3v1TagBytes = 128;

// A tag buffer holds a tag or none; only its first byte tells which (0: none).
struct Id3v1Tag {
    std::array<std::uint8_t, kId3v1TagBytes> bytes{};
    bool IsPresent() const { return bytes[0] != 0; }
};

// True when the 128 bytes begin with "TAG", upper case exactly.
bool IsId3v1Tag(const std::uint8_t* last128);

// 1 when the file is at least 128 bytes long, tag or not, and 0 when it is shorter
// (or its size cannot be had). The buffer then holds the file's tag or has a zero
// first byte. After 1 the file is positioned at its end.
int ReadId3v1Tag(app::File& file, Id3v1Tag& tag);

// Where the audio of a file of `sizeBytes` ends: the start of its ID3v1 trailer,
// or its size when it has none. Empty on a read error. Leaves the position moved.
// When `trailer` is given, it receives the trailer, or a zero first byte when
// there is none.
std::optional<std::uint64_t> AudioEndOffset(app::File& file, std::uint64_t sizeBytes,
                                            Id3v1Tag* trailer = nullptr);

// The offset just after the leading ID3v2 tags of the file: "ID3", two version
// bytes below 0xFF, a flag byte, four size bytes below 0x80 (7 bits each); a tag
// spans 10 + size bytes, 10 more with the footer flag (0x10). Tags in a row are
// all skipped; one that claims to run past the end of the file is not. 0 when
// the file does not start with a tag. Leaves the position moved. When
// `readFailed` is given, it tells whether a seek or read stopped the walk.
std::uint64_t SkipId3v2Tags(app::File& file, std::uint64_t sizeBytes, bool* readFailed = nullptr);

}  // namespace coupilo::mp3
