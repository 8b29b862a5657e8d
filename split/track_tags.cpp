/*
 * Uses TagLib to turn a source's ID3v2 and ID3v1 tags into plain UTF-8 fields, combines those with
 * a cut line and album settings, and renders the result as tag bytes in memory. The budget check
 * runs before TagLib parses anything, and its answer decides whether TagLib reads the source
 * itself or a trimmed copy; both ways end in the same field reader. The two renderers take the
 * same fields, so a track's head and trailer agree as far as ID3v1 has room.
 */
#include "split/track_tags.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "split/tag_budget.h"

namespace coupilo::split {
namespace {

std::string Utf8(const TagLib::String& text) { return text.to8Bit(true); }
TagLib::String FromUtf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// The first non-empty value wins, so the order of the calls is the order of preference: ReadFields
// asks ID3v2 before ID3v1.
void Fill(std::string& field, const TagLib::String& value) {
    if (field.empty() && !value.isEmpty()) {
        field = Utf8(value);
    }
}

// An empty text adds no frame. `id` must hold at least four characters, since exactly four are
// read from it.
void AddText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
    if (text.empty()) {
        return;
    }
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id, 4),
                                                                         TagLib::String::UTF8);
    frame->setText(FromUtf8(text));
    tag.addFrame(frame.release());  // the tag owns its frames
}

void ReadFields(TagLib::MPEG::File& file, SourceTags& tags) {
    if (!file.isValid()) {
        return;
    }
    // TagLib can return a tag object even when the file holds no such tag, hence the question
    // first.
    if (TagLib::ID3v2::Tag* v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr) {
        Fill(tags.title, v2->title());
        Fill(tags.artist, v2->artist());
        Fill(tags.album, v2->album());
        // TagLib gives the year as a number, 0 when there is none; without the test an untagged
        // source would get the year "0".
        if (v2->year() != 0) {
            tags.year = std::to_string(v2->year());
        }
        Fill(tags.genre, v2->genre());
        Fill(tags.comment, v2->comment());
        const TagLib::ID3v2::FrameList& albumArtists = v2->frameList("TPE2");
        if (!albumArtists.isEmpty()) {
            Fill(tags.albumArtist, albumArtists.front()->toString());
        }
        const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
        for (TagLib::ID3v2::Frame* frame : v2->frameList("APIC")) {
            // A frame filed under APIC need not have been parsed as a picture, so the cast may
            // give null.
            auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (picture == nullptr) {
                continue;
            }
            // The first picture is taken, then replaced once by the first front cover. With types
            // back cover, front cover, front cover, the second picture is kept.
            if (chosen == nullptr || (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover &&
                                      chosen->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover)) {
                chosen = picture;
            }
        }
        if (chosen != nullptr) {
            // Copied out of the frame, because the frames belong to the file object, which is gone
            // when ReadSourceTags returns.
            TagPicture picture;
            picture.mimeType = Utf8(chosen->mimeType());
            picture.description = Utf8(chosen->description());
            picture.pictureType = static_cast<int>(chosen->type());
            const TagLib::ByteVector& data = chosen->picture();
            picture.data.assign(data.begin(), data.end());
            tags.picture = std::move(picture);
        }
    }
    // Only fills gaps: a source with an ID3v2 title but no genre there keeps that title and takes
    // the ID3v1 genre.
    if (TagLib::ID3v1::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr) {
        Fill(tags.title, v1->title());
        Fill(tags.artist, v1->artist());
        Fill(tags.album, v1->album());
        if (tags.year.empty() && v1->year() != 0) {
            tags.year = std::to_string(v1->year());
        }
        Fill(tags.genre, v1->genre());
        Fill(tags.comment, v1->comment());
    }
}

// The ID3v1 tag's place is found from the file's end, and an APE tag's footer
// just before it tells them apart: the last 131 bytes say which it is.
TagLib::ByteVector FileTail(const std::filesystem::path& source) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(source, error);
    if (error || size < 128) {
        return {};
    }
    // The 128 bytes of an ID3v1 tag and the three before them: "APETAGEX" has "TAG" at its fourth
    // letter, so only those three show whether "TAG" starts an ID3v1 tag. A file of 128 to 130
    // bytes gives just the 128.
    const std::uintmax_t count = size >= 131 ? 131 : 128;
    std::ifstream file(source, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(size - count));
    TagLib::ByteVector tail(static_cast<unsigned int>(count), 0);
    file.read(tail.data(), static_cast<std::streamsize>(count));
    // A short read gives nothing rather than a part, since the tag's place is counted from the
    // end.
    return file.gcount() == static_cast<std::streamsize>(count) ? tail : TagLib::ByteVector();
}

}  // namespace

SourceTags ReadSourceTags(const std::filesystem::path& source) {
    SourceTags tags;
    BudgetedTag budgeted = BudgetId3v2Tag(source);
    // Taken before any parsing, so the skipped frames are reported even when the source cannot be
    // opened below.
    tags.skippedFrames = std::move(budgeted.skipped);
    if (budgeted.rebuilt) {
        // The tag without the frames past the budget, with the file's end for
        // its ID3v1 tag.
        TagLib::ByteVector bytes(reinterpret_cast<const char*>(budgeted.rebuilt->data()),
                                 static_cast<unsigned int>(budgeted.rebuilt->size()));
        // Freed once `bytes` has its copy, so that two copies of a large tag aren't held while it
        // is parsed.
        budgeted.rebuilt.reset();
        bytes.append(FileTail(source));
        TagLib::ByteVectorStream stream(bytes);
        // The stream is not owned by the file object and must outlive it, so it is declared first.
        // Audio properties are not needed, only tags.
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), /*readProperties=*/false);
        ReadFields(file, tags);
        return tags;
    }
    TagLib::FileStream stream(source.c_str(), /*openReadOnly=*/true);
    if (!stream.isOpen()) {
        return tags;
    }
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), /*readProperties=*/false);
    ReadFields(file, tags);
    return tags;
}

TrackTagFields TagsForTrack(const SourceTags& source, const cuts::CutPoint* line, int trackNumber,
                            int trackCount, const std::string& fallbackTitle,
                            const std::string& albumTitle, const std::string& albumArtist) {
    TrackTagFields fields;
    // Both choices are strings of the caller, so the reference binds to one of them without a
    // copy.
    const std::string& sourceTitle = source.title.empty() ? fallbackTitle : source.title;
    if (line != nullptr && !line->title.empty()) {
        fields.title = line->title;
    } else {
        // The number keeps untitled tracks apart: source title "Live", track 3, gives "Live 3".
        fields.title = sourceTitle + " " + std::to_string(trackNumber);
    }
    fields.artist = line != nullptr && !line->artist.empty() ? line->artist : source.artist;
    if (!albumTitle.empty()) {
        fields.album = albumTitle;
    } else {
        // The title stands in without a number, so that all tracks of the split share one album.
        fields.album = source.album.empty() ? sourceTitle : source.album;
    }
    fields.albumArtist = albumArtist.empty() ? source.albumArtist : albumArtist;
    fields.year = source.year;
    fields.genre = source.genre;
    fields.comment = source.comment;
    fields.trackNumber = trackNumber;
    // Keeps the total from falling below the number: track 12 of 10 becomes "12/12".
    fields.trackCount = std::max(trackCount, trackNumber);
    fields.picture = source.picture;
    return fields;
}

std::vector<std::uint8_t> RenderId3v2Tag(const TrackTagFields& fields) {
    TagLib::ID3v2::Tag tag;
    AddText(tag, "TIT2", fields.title);
    AddText(tag, "TPE1", fields.artist);
    AddText(tag, "TALB", fields.album);
    AddText(tag, "TPE2", fields.albumArtist);
    // Never empty, so every rendered tag has at least this frame.
    AddText(tag, "TRCK", std::to_string(fields.trackNumber) + "/" + std::to_string(fields.trackCount));
    AddText(tag, "TDRC", fields.year);
    AddText(tag, "TCON", fields.genre);
    if (!fields.comment.empty()) {
        auto comment = std::make_unique<TagLib::ID3v2::CommentsFrame>(TagLib::String::UTF8);
        // A comment frame carries a three-letter language code; this one is fixed, whatever
        // language the text is in.
        comment->setLanguage("eng");
        comment->setText(FromUtf8(fields.comment));
        tag.addFrame(comment.release());
    }
    // A picture without data gets no frame, even when its type or description is set.
    if (fields.picture && !fields.picture->data.empty()) {
        auto picture = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        picture->setTextEncoding(TagLib::String::UTF8);
        picture->setMimeType(FromUtf8(fields.picture->mimeType));
        picture->setDescription(FromUtf8(fields.picture->description));
        picture->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(fields.picture->pictureType));
        picture->setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(fields.picture->data.data()),
                                               static_cast<unsigned int>(fields.picture->data.size())));
        tag.addFrame(picture.release());
    }
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

mp3::Id3v1Tag RenderId3v1Tag(const TrackTagFields& fields) {
    TagLib::ID3v1::Tag tag;
    tag.setTitle(FromUtf8(fields.title));
    tag.setArtist(FromUtf8(fields.artist));
    tag.setAlbum(FromUtf8(fields.album));
    tag.setComment(FromUtf8(fields.comment));
    // An empty year gives 0.
    tag.setYear(static_cast<unsigned int>(std::atoi(fields.year.c_str())));
    // ID3v1.1 has one byte for the track, so track 300 is written as 255.
    tag.setTrack(static_cast<unsigned int>(std::clamp(fields.trackNumber, 0, 255)));
    tag.setGenre(FromUtf8(fields.genre));
    const TagLib::ByteVector bytes = tag.render();
    mp3::Id3v1Tag rendered;
    // Bounded by both sizes, so neither buffer is overrun.
    std::memcpy(rendered.bytes.data(), bytes.data(), std::min<std::size_t>(bytes.size(), rendered.bytes.size()));
    return rendered;
}

}  // namespace coupilo::split
