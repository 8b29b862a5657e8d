/*
 * Peels tags off the end of a file, one by one, and yields the offset where the last one peeled
 * begins. TrailingTagsStart keeps a moving end and shows it to one look per tag format, until none
 * of them recognises what stands before it. A look reads the closing bytes, works out where such a
 * tag would begin and answers through a TagLook. The looks share no state but the file, and each
 * of their reads names its own offset.
 */
#include "mp3/trailing_tags.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "mp3/file_bytes.h"
#include "mp3/id3_tag.h"

namespace coupilo::mp3 {
namespace {

constexpr std::size_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeaderFlag = 1u << 31;
constexpr std::uint32_t kApeIsHeaderFlag = 1u << 29;
constexpr std::size_t kLyricsBeginBytes = 11;      // "LYRICSBEGIN"
constexpr std::size_t kLyrics2EndBytes = 9 + 6;    // the size digits, "LYRICS200"
constexpr std::size_t kLyrics1EndBytes = 9;        // "LYRICSEND"
constexpr std::size_t kLyrics1MostTextBytes = 5100;
constexpr std::size_t kId3v2FrameBytes = 10;       // its header, and its footer

// Outcome of one look at the end of the file: the tag's first byte, none, or a
// read error.
enum class Look { Found, None, ReadError };
// startBytes counts only with Found; the other outcomes leave it at 0.
struct TagLook {
    Look look = Look::None;
    std::uint64_t startBytes = 0;
};
TagLook None() { return {Look::None, 0}; }

// Each Look... below is given the tags' region [lowest, end) with end - lowest
// at least the bytes it needs, and checks the tag's start against its end.

TagLook LookId3v1(app::File& file, std::uint64_t end) {
    std::uint8_t head[3];
    if (!ReadAt(file, end - kId3v1TagBytes, head, sizeof head)) {
        return {Look::ReadError, 0};
    }
    return std::memcmp(head, "TAG", 3) == 0 ? TagLook{Look::Found, end - kId3v1TagBytes} : None();
}

TagLook LookApe(app::File& file, std::uint64_t lowest, std::uint64_t end) {
    std::uint8_t footer[kApeFooterBytes];
    if (!ReadAt(file, end - kApeFooterBytes, footer, sizeof footer)) {
        return {Look::ReadError, 0};
    }
    // The size covers the items and this footer but not a header, which is added apart below. With
    // a size of 232 and the header flag set, the tag starts at end - 264.
    const std::uint32_t sizeBytes = LittleEndian32(footer + 12);
    const std::uint32_t flags = LittleEndian32(footer + 20);
    // A size below the footer's own 32 bytes is refused: with 0 and no header the start would
    // equal the end, and the caller's loop would never move.
    if (std::memcmp(footer, "APETAGEX", 8) != 0 || (flags & kApeIsHeaderFlag) != 0 ||
        sizeBytes < kApeFooterBytes) {
        return None();
    }
    const std::uint64_t headerBytes = (flags & kApeHasHeaderFlag) != 0 ? kApeFooterBytes : 0;
    // Compared before the subtraction, since the offsets are unsigned and a size larger than the
    // region would wrap round.
    if (sizeBytes + headerBytes > end - lowest) {
        return None();
    }
    const std::uint64_t start = end - sizeBytes - headerBytes;
    if (headerBytes != 0) {
        std::uint8_t header[8];
        if (!ReadAt(file, start, header, sizeof header)) {
            return {Look::ReadError, 0};
        }
        if (std::memcmp(header, "APETAGEX", 8) != 0) {
            return None();
        }
    }
    return {Look::Found, start};
}

// "LYRICSBEGIN" at `start`.
Look LyricsBeginAt(app::File& file, std::uint64_t start) {
    std::uint8_t begin[kLyricsBeginBytes];
    if (!ReadAt(file, start, begin, sizeof begin)) {
        return Look::ReadError;
    }
    return std::memcmp(begin, "LYRICSBEGIN", kLyricsBeginBytes) == 0 ? Look::Found : Look::None;
}

TagLook LookLyrics3v2(app::File& file, std::uint64_t lowest, std::uint64_t end) {
    std::uint8_t tail[kLyrics2EndBytes];
    if (!ReadAt(file, end - kLyrics2EndBytes, tail, sizeof tail)) {
        return {Look::ReadError, 0};
    }
    if (std::memcmp(tail + 6, "LYRICS200", 9) != 0) {
        return None();
    }
    std::uint64_t blockBytes = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        if (tail[i] < '0' || tail[i] > '9') {
            return None();
        }
        // Six digits give at most 999999, so this cannot overflow. "000143" gives 143, and the tag
        // then starts at end - 15 - 143 = end - 158.
        blockBytes = blockBytes * 10 + static_cast<std::uint64_t>(tail[i] - '0');
    }
    // The size counts the "LYRICSBEGIN" that opens the block, so fewer than 11 bytes cannot be
    // right.
    if (blockBytes < kLyricsBeginBytes || blockBytes + kLyrics2EndBytes > end - lowest) {
        return None();
    }
    const std::uint64_t start = end - kLyrics2EndBytes - blockBytes;
    const Look begin = LyricsBeginAt(file, start);
    // None and ReadError pass through as they are, so a failed read is not mistaken for a missing
    // tag.
    return begin == Look::Found ? TagLook{Look::Found, start} : TagLook{begin, 0};
}

TagLook LookLyrics3v1(app::File& file, std::uint64_t lowest, std::uint64_t end) {
    std::uint8_t tail[kLyrics1EndBytes];
    if (!ReadAt(file, end - kLyrics1EndBytes, tail, sizeof tail)) {
        return {Look::ReadError, 0};
    }
    if (std::memcmp(tail, "LYRICSEND", kLyrics1EndBytes) != 0) {
        return None();
    }
    // The text has no length field: the nearest "LYRICSBEGIN" before the end.
    const std::uint64_t textEnd = end - kLyrics1EndBytes;
    // At most 5111 bytes before the end mark are searched: the longest text and its opening word.
    // The inner min keeps the subtraction from going below 0 near the start of the file, and the
    // max keeps the search out of the bytes before `lowest`.
    const std::uint64_t searchFrom =
        std::max<std::uint64_t>(lowest, textEnd - std::min<std::uint64_t>(
                                                      textEnd, kLyrics1MostTextBytes + kLyricsBeginBytes));
    std::vector<std::uint8_t> region(static_cast<std::size_t>(textEnd - searchFrom));
    if (!ReadAt(file, searchFrom, region.data(), region.size())) {
        return {Look::ReadError, 0};
    }
    // `at` is the end of the candidate word, not its start, so stopping at 11 keeps the index from
    // going below 0. Going backwards finds the occurrence nearest the end first.
    for (std::size_t at = region.size(); at >= kLyricsBeginBytes; --at) {
        if (std::memcmp(&region[at - kLyricsBeginBytes], "LYRICSBEGIN", kLyricsBeginBytes) == 0) {
            return {Look::Found, searchFrom + at - kLyricsBeginBytes};
        }
    }
    return None();
}

TagLook LookId3v2Footer(app::File& file, std::uint64_t lowest, std::uint64_t end) {
    std::uint8_t footer[kId3v2FrameBytes];
    if (!ReadAt(file, end - kId3v2FrameBytes, footer, sizeof footer)) {
        return {Look::ReadError, 0};
    }
    if (std::memcmp(footer, "3DI", 3) != 0 || footer[3] == 0xFF || footer[4] == 0xFF) {
        return None();
    }
    std::uint64_t bodyBytes = 0;
    for (std::size_t i = 6; i < kId3v2FrameBytes; ++i) {
        if (footer[i] >= 0x80) {
            return None();
        }
        // Each size byte carries 7 bits, so the bytes 00 00 02 01 give 2 * 128 + 1 = 257. The size
        // leaves out header and footer, which makes that tag 277 bytes long.
        bodyBytes = (bodyBytes << 7) | footer[i];
    }
    const std::uint64_t tagBytes = bodyBytes + 2 * kId3v2FrameBytes;
    if (tagBytes > end - lowest) {
        return None();
    }
    const std::uint64_t start = end - tagBytes;
    std::uint8_t header[kId3v2FrameBytes];
    if (!ReadAt(file, start, header, sizeof header)) {
        return {Look::ReadError, 0};
    }
    // The header repeats the footer's version, flags and size.
    if (std::memcmp(header, "ID3", 3) != 0 || std::memcmp(header + 3, footer + 3, 7) != 0) {
        return None();
    }
    return {Look::Found, start};
}

}  // namespace

std::optional<std::uint64_t> TrailingTagsStart(app::File& file, std::uint64_t lowestBytes,
                                               std::uint64_t sizeBytes) {
    std::uint64_t end = sizeBytes;
    // Each tag found has a length above 0, so `end` falls on every round and the loop finishes.
    // After a find all the formats are tried again, which is what lets tags follow one another in
    // any order.
    for (;;) {
        // Stays 0 when `lowestBytes` is at or past the end; every look is then skipped and `end`
        // is returned unchanged.
        const std::uint64_t room = end > lowestBytes ? end - lowestBytes : 0;
        TagLook found = None();
        if (room >= kId3v1TagBytes) {
            found = LookId3v1(file, end);
        }
        // A look runs only while the result is still None, so a find or a read error skips the
        // rest and reaches the switch. The room tests give each look the bytes it reads before it
        // knows the tag's length.
        if (found.look == Look::None && room >= kApeFooterBytes) {
            found = LookApe(file, lowestBytes, end);
        }
        if (found.look == Look::None && room >= kLyricsBeginBytes + kLyrics2EndBytes) {
            found = LookLyrics3v2(file, lowestBytes, end);
        }
        if (found.look == Look::None && room >= kLyricsBeginBytes + kLyrics1EndBytes) {
            found = LookLyrics3v1(file, lowestBytes, end);
        }
        if (found.look == Look::None && room >= 2 * kId3v2FrameBytes) {
            found = LookId3v2Footer(file, lowestBytes, end);
        }
        switch (found.look) {
        case Look::ReadError:
            return std::nullopt;
        case Look::None:
            return end;
        case Look::Found:
            end = found.startBytes;
            break;
        }
    }
}

}  // namespace coupilo::mp3
