#pragma once
// ID3 tags: the ID3v1 trailer (the last 128 bytes of a file, when they begin with
// "TAG") and the leading ID3v2 tags that the frame scan steps over.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/file.h"

namespace coupilo::mp3 {

inline constexpr std::size_t kId3v1TagBytes = 128;

// A tag buffer holds a tag or none; only its first byte tells which (0: none).
struct Id3v1Tag {
    std::array<std::uint8_t, kId3v1TagBytes> bytes{};
    bool IsPresent() const { return bytes[0] != 0; }
};

// The ID3v1 fields as stored: Latin-1 text, trailing NULs and blanks removed.
struct Id3v1Fields {
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    std::string comment;
    std::optional<int> track;  // ID3v1.1: a zero byte, then the track number
};

// The fields of a present tag: title, artist and album of 30 bytes each from
// byte 3, the year of 4, the comment of 30 (28 and the track in bytes 125-126
// when byte 125 is zero and 126 is not).
Id3v1Fields ReadId3v1Fields(const Id3v1Tag& tag);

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
