#pragma once
// The tags each track gets instead of the copy of the source's trailer: an
// ID3v2.4 tag at its start and an ID3v1.1 tag at its end, rendered in memory so
// that the track is still written in one pass.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mp3/id3_tag.h"
#include "cuts/cut_point.h"
#include "split/tag_budget.h"

namespace coupilo::split {

struct TagPicture {
    std::string mimeType;  // "image/jpeg", ...
    std::string description;
    int pictureType = 3;   // front cover
    std::vector<std::uint8_t> data;
};

// The source's own tags, from its ID3v2 tag, else its ID3v1 tag, field by field;
// UTF-8 texts, empty when absent.
struct SourceTags {
    std::string title;
    std::string artist;
    std::string album;
    std::string albumArtist;  // ID3v2 TPE2
    std::string year;
    std::string genre;
    std::string comment;
    std::optional<TagPicture> picture;  // the front cover, else the first picture
    // The frames of the ID3v2 tag left unread: they would take it past
    // kTagBudgetBytes.
    std::vector<SkippedTagFrame> skippedFrames;
};

// Reads the source's tags without writing to it; empty fields when it has none
// or they cannot be read. The ID3v2 tag is read within kTagBudgetBytes.
SourceTags ReadSourceTags(const std::filesystem::path& source);

struct TrackTagFields {
    std::string title;
    std::string artist;
    std::string album;
    std::string albumArtist;
    std::string year;
    std::string genre;
    std::string comment;
    int trackNumber = 1;  // 1-based
    int trackCount = 1;
    std::optional<TagPicture> picture;
};

// The fields of track `trackNumber` of `trackCount`: the line's title, else the
// source's title (or `fallbackTitle`, the source's file name) and the track
// number; the line's artist, else the source's; the album of the CUE sheet,
// else the source's album or title; the CUE sheet's performer, else the
// source's album artist; year, genre, comment and picture from the source.
TrackTagFields TagsForTrack(const SourceTags& source, const cuts::CutPoint* line, int trackNumber,
                            int trackCount, const std::string& fallbackTitle,
                            const std::string& albumTitle, const std::string& albumArtist);

// An ID3v2.4 tag (UTF-8 texts): TIT2, TPE1, TALB, TPE2, TRCK "n/N", TDRC, TCON,
// COMM, APIC, each when it has a value; with TagLib's padding after the frames.
std::vector<std::uint8_t> RenderId3v2Tag(const TrackTagFields& fields);

// An ID3v1.1 tag: title, artist, album and comment cut to their 30 (comment 28)
// characters in Latin-1, the year, the track byte and the genre's number (255
// when it has none in the list).
mp3::Id3v1Tag RenderId3v1Tag(const TrackTagFields& fields);

}  // namespace coupilo::split
