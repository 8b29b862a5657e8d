/*
 * Checks how a track's tag fields are chosen, written and read back. One group of cases feeds a
 * source, an optional cut line and CUE sheet names to TagsForTrack and compares the chosen fields.
 * The other tests render fields as ID3v2 and ID3v1 bytes, then either inspect those bytes or write
 * them around generated audio in a scratch directory and read the file again.
 */
#include "split/track_tags.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::split {
namespace {

using test::Bytes;

// Every text field is filled and no picture is set, so a case that falls back to the source has a
// distinct value to find.
SourceTags Album() {
    SourceTags tags;
    tags.title = "Album complet";
    tags.artist = "Orchestre";
    tags.album = "Disque";
    tags.albumArtist = "Orchestre national";
    tags.year = "2021";
    tags.genre = "Classical";
    tags.comment = "Enregistré en public";
    return tags;
}

struct FieldsCase {
    // Also becomes the test name's suffix, so it must be unique and hold only letters and digits.
    const char* name;
    SourceTags source;
    // nullopt reaches TagsForTrack as a null pointer; an empty CutPoint is a line without names.
    // Both must give the same fallback, "Album complet 3".
    std::optional<cuts::CutPoint> line;
    const char* albumTitle;   // of a CUE sheet
    const char* albumArtist;
    const char* title;
    const char* artist;
    const char* album;
    const char* albumArtistWanted;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.name; }

class TrackFieldsTest : public ::testing::TestWithParam<FieldsCase> {};

// Each field falls back on its own: in CueSheetAlbum the line gives the title, the sheet gives
// album and album artist, and the track artist still comes from the source, not from the sheet's
// album artist.
TEST_P(TrackFieldsTest, TakeTheLineThenTheSheetThenTheSource) {
    const FieldsCase& c = GetParam();
    const TrackTagFields fields =
        TagsForTrack(c.source, c.line ? &*c.line : nullptr, 3, 7, "fichier", c.albumTitle, c.albumArtist);
    EXPECT_EQ(fields.title, c.title);
    EXPECT_EQ(fields.artist, c.artist);
    EXPECT_EQ(fields.album, c.album);
    EXPECT_EQ(fields.albumArtist, c.albumArtistWanted);
    EXPECT_EQ(fields.trackNumber, 3);
    EXPECT_EQ(fields.trackCount, 7);
    EXPECT_EQ(fields.year, c.source.year);
    EXPECT_EQ(fields.genre, c.source.genre);
    EXPECT_EQ(fields.comment, c.source.comment);
}

INSTANTIATE_TEST_SUITE_P(
    TrackTags, TrackFieldsTest,
    ::testing::Values(
        FieldsCase{"NamedLine", Album(), cuts::CutPoint{"Soliste", "Allegro", "", 0}, "", "", "Allegro", "Soliste",
                   "Disque", "Orchestre national"},
        FieldsCase{"UnnamedLine", Album(), cuts::CutPoint{}, "", "", "Album complet 3", "Orchestre", "Disque",
                   "Orchestre national"},
        FieldsCase{"NoLine", Album(), std::nullopt, "", "", "Album complet 3", "Orchestre", "Disque",
                   "Orchestre national"},
        FieldsCase{"CueSheetAlbum", Album(), cuts::CutPoint{"", "Allegro", "", 0}, "Concert", "Orchestre de Lyon",
                   "Allegro", "Orchestre", "Concert", "Orchestre de Lyon"},
        // Without tags, the file's name stands for the source's title and album.
        FieldsCase{"UntaggedSource", SourceTags{}, std::nullopt, "", "", "fichier 3", "", "fichier", ""}),
    [](const ::testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

TEST(TrackTags, RenderedTagsAroundAudioReadBackFieldForField) {
    test::ScratchDir dir;
    TrackTagFields fields;
    fields.title = "Élan d'été";
    fields.artist = "Soliste";
    fields.album = "Concert à Lyon";
    fields.albumArtist = "Orchestre de Lyon";
    fields.year = "2021";
    fields.genre = "Classical";
    fields.comment = "Un commentaire";
    fields.trackNumber = 2;
    fields.trackCount = 9;
    fields.picture = TagPicture{"image/jpeg", "Recto", 3, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}};

    Bytes track = RenderId3v2Tag(fields);
    // Stops the test before the iterator arithmetic below could run past a short buffer; an ID3v2
    // header alone takes 10 bytes.
    ASSERT_GE(track.size(), 10u);
    EXPECT_EQ(Bytes(track.begin(), track.begin() + 4), (Bytes{'I', 'D', '3', 4}));
    test::Append(track, test::CbrStream(test::HeaderFields{}, 20));
    const mp3::Id3v1Tag v1 = RenderId3v1Tag(fields);
    // An ID3v1 tag is looked for in the last 128 bytes of a file, so it must be appended after the
    // audio.
    track.insert(track.end(), v1.bytes.begin(), v1.bytes.end());
    test::WriteFileBytes(dir / "piste.mp3", track);

    const SourceTags back = ReadSourceTags(dir / "piste.mp3");
    EXPECT_EQ(back.title, fields.title);
    EXPECT_EQ(back.artist, fields.artist);
    EXPECT_EQ(back.album, fields.album);
    // ID3v1 has no place for an album artist or a picture, so these two can only come back from
    // the ID3v2 tag.
    EXPECT_EQ(back.albumArtist, fields.albumArtist);
    EXPECT_EQ(back.year, fields.year);
    EXPECT_EQ(back.genre, fields.genre);
    EXPECT_EQ(back.comment, fields.comment);
    ASSERT_TRUE(back.picture);
    EXPECT_EQ(back.picture->mimeType, "image/jpeg");
    EXPECT_EQ(back.picture->description, "Recto");
    EXPECT_EQ(back.picture->data, fields.picture->data);
}

TEST(TrackTags, Id3v1IsLatin1InFixedFieldsWithTheTrackByte) {
    TrackTagFields fields;
    fields.title = "Élan, un titre bien trop long pour trente";
    fields.artist = "Soliste";
    fields.album = "Concert";
    fields.year = "2021";
    fields.genre = "Classical";
    fields.comment = "Un commentaire de trente caractères";
    fields.trackNumber = 12;
    const mp3::Id3v1Tag tag = RenderId3v1Tag(fields);
    const auto text = [&](std::size_t from, std::size_t count) {
        return std::string(tag.bytes.begin() + from, tag.bytes.begin() + from + count);
    };
    EXPECT_EQ(text(0, 3), "TAG");
    // The cut to 30 bytes comes after the conversion to Latin-1: É counts as one byte, which
    // leaves room for the space after "long".
    EXPECT_EQ(text(3, 30), "\xC9lan, un titre bien trop long ");
    // The padding is built separately because a literal with embedded zeros would end at the first
    // one: 7 letters and 23 zeros fill the 30 bytes.
    EXPECT_EQ(text(33, 30), std::string("Soliste") + std::string(23, '\0'));
    EXPECT_EQ(text(63, 30), std::string("Concert") + std::string(23, '\0'));
    EXPECT_EQ(text(93, 4), "2021");
    EXPECT_EQ(text(97, 28), "Un commentaire de trente car");
    // A zero here, after a comment cut to 28 bytes, marks the next byte as a track number.
    EXPECT_EQ(tag.bytes[125], 0);
    EXPECT_EQ(tag.bytes[126], 12);
    EXPECT_EQ(tag.bytes[127], 32);  // Classical
}

TEST(TrackTags, ASourceWithoutTagsOrThatCannotBeReadHasNone) {
    test::ScratchDir dir;
    test::WriteFileBytes(dir / "nu.mp3", test::CbrStream(test::HeaderFields{}, 10));
    const SourceTags none = ReadSourceTags(dir / "nu.mp3");
    EXPECT_EQ(none.title, "");
    EXPECT_FALSE(none.picture);
    // A file that can't be opened gives empty fields, just as an untagged one does.
    EXPECT_EQ(ReadSourceTags(dir / "absent.mp3").title, "");
}

}  // namespace
}  // namespace coupilo::split
