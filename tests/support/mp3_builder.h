#pragma once
// Builders of MP3 bytes for tests: frame headers, constant-bit-rate streams of
// real-length frames, ID3v1 and ID3v2 tags, a LAME-style "Info" first frame, and
// real files made by the lame encoder (and cover pictures made by ffmpeg).
//
// Stream payload bytes are all below 0x40, so they never hold 0xFF (no false
// frame sync), nor any letter: no "Xing", "Info", "TAG" or "ID3" can appear by
// chance. Only the bytes a builder puts on purpose can be found.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "mp3/frame_header.h"
#include "support/scratch_dir.h"

namespace coupilo::test {

// The fields of a frame header. The defaults give FF FB 90 00: MPEG-1 Layer III,
// 128 kbps, 44100 Hz, no CRC, stereo.
struct HeaderFields {
    mp3::MpegVersion version = mp3::MpegVersion::Mpeg1;
    int layer = 3;             // 1, 2 or 3; 0 gives the reserved layer bits 00
    int bitRateIndex = 9;      // 0 (free format) to 15 (not a header)
    int samplingIndex = 0;     // 0 to 3 (3 is reserved)
    bool padding = false;
    bool crc = false;          // true: protection bit 0, a 16-bit CRC follows the header
    int channelMode = 0;       // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int emphasis = 0;          // 0 to 3 (2 is reserved)
};

// The header word of these fields, and its four bytes in file order.
mp3::FrameHeader HeaderWord(const HeaderFields& fields);
Bytes HeaderBytes(const HeaderFields& fields);
Bytes HeaderBytes(mp3::FrameHeader word);

// Bytes filling a frame or a gap: below 0x40, never 0xFF nor a letter. `seed`
// varies the pattern.
Bytes Filler(std::size_t count, std::size_t seed = 0);

// One Layer III frame of its real length (mp3::LayerIIIFrameBytes): the header
// and filler. The fields must give a Layer III header with a bit rate.
Bytes Frame(const HeaderFields& fields, std::size_t seed = 0);

// `frameCount` frames in a row at the fields' bit rate. With `encoderPadding`,
// the padding bit is set on the frames an encoder pads to keep the bit rate exact
// (at 44100 Hz frames are 417 or 418 bytes at 128 kbps), else every frame takes
// the padding of `fields`.
Bytes CbrStream(const HeaderFields& fields, std::size_t frameCount, bool encoderPadding = false);

// A LAME-style first frame of a constant-bit-rate file: a frame of the real
// length whose side information is zero and which holds `marker` ("Info", or
// "Xing" for a variable-bit-rate file) at mp3::XingOffsetIn, followed by the
// flags word 0x0000000F (frames, bytes, TOC, quality) as an encoder writes it.
// `markerAt` puts the marker elsewhere: lame -p writes it 2 bytes before
// XingOffsetIn of a CRC-protected header, Fraunhofer's "VBRI" stands at 36.
Bytes InfoFrame(const HeaderFields& fields, const char* marker = "Info",
                std::optional<std::size_t> markerAt = std::nullopt);

// A small file as an encoder writes it: an Info frame (HeaderFields{}), then
// `frameCount` frames of 128 kbps (417 bytes each, 26.12 ms), then an ID3v1
// trailer (Id3v1TagBytes()).
Bytes InfoCbrFile(std::size_t frameCount = 100);

// A 128-byte ID3v1 trailer: "TAG", title, artist, album (30 bytes each, cut and
// zero-padded), year (4), comment (30) and genre (1).
Bytes Id3v1TagBytes(const std::string& title = "Title", const std::string& artist = "Artist",
                    const std::string& album = "Album", const std::string& year = "2024",
                    const std::string& comment = "", std::uint8_t genre = 12);

// An ID3v2 tag: the 10-byte header ("ID3", version `major`.0, flags, syncsafe
// size), then `body` (its length is the tag's size), then the 10-byte footer
// ("3DI", same fields) when `footer` is true; the footer flag 0x10 is then set.
// `declaredSize` overrides the size written in the header (to build a tag that
// claims more bytes than it has).
Bytes Id3v2Tag(const Bytes& body, bool footer = false, std::uint8_t major = 4,
               std::optional<std::uint32_t> declaredSize = std::nullopt);
// A tag body of one UTF-16 text frame "TIT2" (ID3v2.3 layout), whose text starts
// with the byte-order mark FF FE and whose first character is 'T': the bytes
// FF FE 54 00 are a valid Layer I header. `paddingBytes` zero bytes follow.
Bytes Id3v2Utf16TitleBody(const std::string& asciiTitle = "Title", std::size_t paddingBytes = 0);

// An APEv2 tag of one text item ("Title" = `title`): the items, then the 32-byte
// footer "APETAGEX", version 2000, size of items and footer, item count 1, flags;
// with `header`, a 32-byte header (flags bits 31 and 29) comes first and the
// footer's flags have bit 31.
Bytes ApeTag(const std::string& title, bool header);
// A Lyrics3 v1 block: "LYRICSBEGIN", the text, "LYRICSEND".
Bytes Lyrics3v1Block(const std::string& text);
// A Lyrics3 v2 block: "LYRICSBEGIN", the fields "IND00003" "110" and "LYR" with
// `lyrics`, the 6-digit size of all that, "LYRICS200".
Bytes Lyrics3v2Block(const std::string& lyrics);

// Appends `more` to `bytes`.
void Append(Bytes& bytes, const Bytes& more);

// A real MP3 made by the lame encoder from a sine tone written as a 16-bit PCM
// WAV file, at a constant bit rate. `lameOptions` are passed on as they are
// (e.g. "--id3v2-only --id3v2-utf16 --tt 'A title'"); `--quiet -b <kbps>` and the
// sampling rate are always given. Returns the MP3's path in `folder`, or empty
// when lame fails (the test then reports it).
struct LameRequest {
    std::string name = "lame.mp3";
    double seconds = 2.0;
    int bitRateKbps = 128;
    int sampleRateHz = 44100;
    bool mono = false;
    std::string lameOptions;
};
std::optional<std::filesystem::path> MakeLameMp3(const std::filesystem::path& folder,
                                                 const LameRequest& request);

// A small JPEG picture made by ffmpeg, for cover art (lame's --ti). Its markers
// (FF D8, FF FE, FF C0 ...) hold bytes that pass the frame header test. Empty
// when ffmpeg fails (the test then reports it).
std::optional<std::filesystem::path> MakeCoverJpeg(const std::filesystem::path& folder);

// `path` in single quotes for a shell command line.
std::string Quoted(const std::filesystem::path& path);

// Writes a 16-bit PCM WAV file of a 440 Hz sine.
void WriteSineWav(const std::filesystem::path& path, double seconds, int sampleRateHz, int channels);

}  // namespace coupilo::test
