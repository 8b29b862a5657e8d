/*
 * Builds MP3 frames, tags and WAV files byte by byte for tests, and has lame and ffmpeg make real
 * files. HeaderWord packs the header bits, and Frame, CbrStream and InfoFrame build on it, taking
 * lengths and offsets from the mp3 functions. The tag builders return separate blocks, which
 * Append joins into a stream. Bad requests and failed programs are recorded as gtest failures
 * without stopping the test, so the functions still return something usable or an empty optional.
 */
#include "support/mp3_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace coupilo::test {
namespace {

// Layer field bits by layer number: III 01, II 10, I 11; 0 gives 00 (reserved).
std::uint32_t LayerBits(int layer) {
    switch (layer) {
        case 1: return 3;
        case 2: return 2;
        case 3: return 1;
        default: return 0;
    }
}

// Appends the lowest byte first: 44100 (0xAC44) in four bytes is 44 AC 00 00. `count` is at most
// 4, since a shift by 32 is undefined; with fewer, the high bytes are dropped.
void PutLittle(Bytes& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Overwrites instead of appending, so the four bytes at `at` must already exist; InfoFrame checks
// that before the call.
void PutBig(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// A field of fixed width: longer text is cut, shorter text filled with zeros. "Title" with width 6
// thus gets its closing zero byte.
void PutText(Bytes& bytes, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
}

// A Layer III frame holds 1152 samples in MPEG-1 and 576 in the later versions. Divided by 8 bits
// and multiplied by 1000 for kbps, that makes 144000 and 72000; times the bit rate and over the
// sampling rate, it is the frame's length in bytes.
std::uint32_t SlotFactor(const HeaderFields& fields) {
    return fields.version == mp3::MpegVersion::Mpeg1 ? 144000u : 72000u;
}

}  // namespace

// For the shell commands below: a quote in the path closes the quoted text, is written escaped and
// opens it again.
std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The version's enum value goes into bits 19 and 20 as it is, so it must equal the header's own
// code. The protection bit is inverted: 1 means no CRC. The masks keep an index from spilling into
// its neighbour, yet let reserved values through for tests of bad headers. Version bits 11, Layer
// III, no CRC and bit rate index 9, with the rest 0, give FFFB9000.
mp3::FrameHeader HeaderWord(const HeaderFields& f) {
    return 0xFFE00000u | (static_cast<std::uint32_t>(f.version) << 19) | (LayerBits(f.layer) << 17) |
           (f.crc ? 0u : 1u) << 16 | (static_cast<std::uint32_t>(f.bitRateIndex & 15) << 12) |
           (static_cast<std::uint32_t>(f.samplingIndex & 3) << 10) | (f.padding ? 1u : 0u) << 9 |
           (static_cast<std::uint32_t>(f.channelMode & 3) << 6) | static_cast<std::uint32_t>(f.emphasis & 3);
}

// Highest byte first, so that the sync bits lead the frame.
Bytes HeaderBytes(mp3::FrameHeader word) {
    return Bytes{static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                 static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

Bytes HeaderBytes(const HeaderFields& fields) { return HeaderBytes(HeaderWord(fields)); }

Bytes Filler(std::size_t count, std::size_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Stays below 0x40, so the filler holds neither the 0xFF that starts a sync nor a letter
        // of a tag's name. The seed makes frames differ: seed 0 begins 1, 8, 15 and seed 1 begins
        // with 14.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + 1) % 0x40);
    }
    return bytes;
}

Bytes Frame(const HeaderFields& fields, std::size_t seed) {
    const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(HeaderWord(fields));
    EXPECT_TRUE(length) << "not a Layer III header with a bit rate";
    Bytes frame = HeaderBytes(fields);
    // The length counts the four header bytes. For a header without a length the expectation has
    // failed already, and value_or(4) leaves the header alone instead of letting the subtraction
    // wrap.
    Append(frame, Filler(length.value_or(4) - 4, seed));
    return frame;
}

Bytes CbrStream(const HeaderFields& fields, std::size_t frameCount, bool encoderPadding) {
    Bytes stream;
    const mp3::FrameHeader word = HeaderWord(fields);
    // The frame length before the division by the sampling rate. At 128 kbps and 44100 Hz it is
    // 18432000, or 417 bytes with 42300 left over.
    const std::uint32_t slots = SlotFactor(fields) * static_cast<std::uint32_t>(mp3::BitRateKbpsOf(word));
    const std::uint32_t rateHz = static_cast<std::uint32_t>(mp3::SamplingRateHzOf(word));
    std::uint32_t remainder = 0;
    for (std::size_t i = 0; i < frameCount; ++i) {
        HeaderFields frameFields = fields;
        // Otherwise each frame keeps the padding the fields ask for. A reserved sampling index has
        // no rate, and the remainder below would divide by zero.
        if (encoderPadding && rateHz != 0) {
            // Pad whenever the fractions of a byte that the frames so far left
            // out add up to a whole one.
            remainder += slots % rateHz;
            // In that example the first frame has 42300 and stays at 417 bytes; the second reaches
            // 84600, is padded to 418 and carries 40500 on. Both parts of the sum are below the
            // rate, so one subtraction is enough.
            frameFields.padding = remainder >= rateHz;
            if (frameFields.padding) {
                remainder -= rateHz;
            }
        }
        Append(stream, Frame(frameFields, i));
    }
    return stream;
}

Bytes InfoFrame(const HeaderFields& fields, const char* marker, std::optional<std::size_t> markerAt) {
    const mp3::FrameHeader word = HeaderWord(fields);
    const std::uint32_t length = mp3::LayerIIIFrameBytes(word).value_or(0);
    EXPECT_GT(length, 0u) << "not a Layer III header with a bit rate";
    // At least four bytes, so that the header copy below fits even when there is no length.
    Bytes frame(length < 4 ? 4 : length, 0);
    const Bytes header = HeaderBytes(word);
    std::copy(header.begin(), header.end(), frame.begin());
    // By default where a reader looks for the marker with this header; a test can put it
    // elsewhere.
    const std::size_t at = markerAt.value_or(mp3::XingOffsetIn(word));
    // Marker and flags take eight bytes. Where they do not fit, the frame is left without a
    // marker. `marker` must have at least four characters, as memcpy takes exactly that many.
    if (at + 8 <= frame.size()) {
        std::memcpy(frame.data() + at, marker, 4);
        PutBig(frame, at + 4, 0x0000000F);
    }
    return frame;
}

// The Info frame comes on top of `frameCount`, so the file holds one frame more than that before
// its tag.
Bytes InfoCbrFile(std::size_t frameCount) {
    Bytes bytes = InfoFrame(HeaderFields{});
    Append(bytes, CbrStream(HeaderFields{}, frameCount));
    Append(bytes, Id3v1TagBytes());
    return bytes;
}

Bytes Id3v1TagBytes(const std::string& title, const std::string& artist, const std::string& album,
                    const std::string& year, const std::string& comment, std::uint8_t genre) {
    // 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes, the fixed size by which readers find the tag at a
    // file's end.
    Bytes tag{'T', 'A', 'G'};
    PutText(tag, title, 30);
    PutText(tag, artist, 30);
    PutText(tag, album, 30);
    PutText(tag, year, 4);
    PutText(tag, comment, 30);
    tag.push_back(genre);
    return tag;
}

Bytes Id3v2Tag(const Bytes& body, bool footer, std::uint8_t major,
               std::optional<std::uint32_t> declaredSize) {
    // Counts the body alone, without the ten bytes of header or footer. A declared size of its own
    // lets a test build a tag that misstates its length.
    const std::uint32_t size = declaredSize.value_or(static_cast<std::uint32_t>(body.size()));
    const std::uint8_t flags = footer ? 0x10 : 0x00;
    auto fields = [&](const char* id) {
        Bytes bytes{static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1]),
                    static_cast<std::uint8_t>(id[2]), major, 0, flags};
        // Seven bits to a byte, so that no size byte can look like a sync: 257 is written 00 00 02
        // 01.
        for (int shift = 21; shift >= 0; shift -= 7) {
            bytes.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
        }
        return bytes;
    };
    Bytes tag = fields("ID3");
    Append(tag, body);
    if (footer) {
        // The footer repeats the header's fields under the reversed name, so that the tag can be
        // found from its end.
        Append(tag, fields("3DI"));
    }
    return tag;
}

Bytes Id3v2Utf16TitleBody(const std::string& asciiTitle, std::size_t paddingBytes) {
    Bytes text{0x01, 0xFF, 0xFE};  // encoding 1: UTF-16 with a byte-order mark, little-endian
    // A zero high byte makes a UTF-16 unit only of an ASCII character, hence the parameter's name.
    for (char c : asciiTitle) {
        text.push_back(static_cast<std::uint8_t>(c));
        text.push_back(0);
    }
    Bytes body{'T', 'I', 'T', '2'};
    // Written as a plain 32-bit number, highest byte first. ID3v2.4 wants seven bits to a byte
    // here, which is the same up to 127: 3 + 2 * 62, a title of 62 characters.
    const auto size = static_cast<std::uint32_t>(text.size());
    body.push_back(static_cast<std::uint8_t>(size >> 24));
    body.push_back(static_cast<std::uint8_t>(size >> 16));
    body.push_back(static_cast<std::uint8_t>(size >> 8));
    body.push_back(static_cast<std::uint8_t>(size));
    body.push_back(0);  // frame flags
    body.push_back(0);
    Append(body, text);
    // The padding is part of the body, so Id3v2Tag counts it in the tag's size.
    body.resize(body.size() + paddingBytes, 0);
    return body;
}

Bytes ApeTag(const std::string& title, bool header) {
    Bytes items;
    PutLittle(items, static_cast<std::uint32_t>(title.size()), 4);  // value bytes
    PutLittle(items, 0, 4);                                         // item flags: UTF-8 text
    PutText(items, "Title", 6);                                     // key and its zero byte
    PutText(items, title, title.size());
    // The items and the footer, but not the header. For "Song" the item is 4 + 4 + 6 + 4 = 18
    // bytes, so the size is 50, while a tag with a header takes 82 bytes.
    const auto tagBytes = static_cast<std::uint32_t>(items.size() + 32);
    // Header and footer are the same 32 bytes apart from the flags: the name and six numbers.
    auto frame = [&](std::uint32_t flags) {
        Bytes bytes;
        PutText(bytes, "APETAGEX", 8);
        PutLittle(bytes, 2000, 4);
        PutLittle(bytes, tagBytes, 4);
        PutLittle(bytes, 1, 4);
        PutLittle(bytes, flags, 4);
        PutLittle(bytes, 0, 4);
        PutLittle(bytes, 0, 4);
        return bytes;
    };
    constexpr std::uint32_t kHasHeader = 1u << 31;
    constexpr std::uint32_t kIsHeader = 1u << 29;
    Bytes tag = header ? frame(kHasHeader | kIsHeader) : Bytes{};
    Append(tag, items);
    // The footer also says whether there is a header, so that a reader coming from the end knows
    // to go back 32 bytes more.
    Append(tag, frame(header ? kHasHeader : 0));
    return tag;
}

Bytes Lyrics3v1Block(const std::string& text) {
    Bytes block;
    // 11 and 9 are the lengths of the two markers, so the width is exact and PutText neither cuts
    // nor fills.
    PutText(block, "LYRICSBEGIN" + text + "LYRICSEND", 11 + text.size() + 9);
    return block;
}

Bytes Lyrics3v2Block(const std::string& lyrics) {
    char size[8];
    // Each field is three letters, a length of five digits and its value; the lambda copies the
    // digits out before `size` is used again.
    const std::string fields = "LYRICSBEGIN" "IND00003110" "LYR" + [&] {
        std::snprintf(size, sizeof size, "%05zu", lyrics.size());
        return std::string(size);
    }() + lyrics;
    // Counts from LYRICSBEGIN up to these digits, not the digits or the end marker. For the lyrics
    // "la" it is 11 + 11 + 3 + 5 + 2, written 000032.
    std::snprintf(size, sizeof size, "%06zu", fields.size());
    const std::string block = fields + size + "LYRICS200";
    return Bytes(block.begin(), block.end());
}

// The two must be different vectors: inserting a vector's own range into itself is undefined.
void Append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

void WriteSineWav(const std::filesystem::path& path, double seconds, int sampleRateHz, int channels) {
    // A part of a frame at the end is dropped.
    const auto frames = static_cast<std::uint32_t>(seconds * sampleRateHz);
    const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels) * 2;
    Bytes wav{'R', 'I', 'F', 'F'};
    // The size of all that follows these first eight bytes: 44 bytes of headers less 8, and the
    // samples. One second of stereo at 44100 Hz gives 36 + 176400.
    PutLittle(wav, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) {
        wav.push_back(static_cast<std::uint8_t>(c));
    }
    PutLittle(wav, 16, 4);  // format block bytes
    PutLittle(wav, 1, 2);   // PCM
    PutLittle(wav, static_cast<std::uint32_t>(channels), 2);
    PutLittle(wav, static_cast<std::uint32_t>(sampleRateHz), 4);
    PutLittle(wav, static_cast<std::uint32_t>(sampleRateHz * channels * 2), 4);  // bytes a second
    PutLittle(wav, static_cast<std::uint32_t>(channels * 2), 2);                 // bytes a frame
    PutLittle(wav, 16, 2);                                                       // bits a sample
    for (char c : std::string("data")) {
        wav.push_back(static_cast<std::uint8_t>(c));
    }
    PutLittle(wav, dataBytes, 4);
    constexpr double kTwoPi = 6.283185307179586;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A 440 Hz tone at about a third of the 16-bit range, so it cannot clip. The channels all
        // get the same sample.
        const auto sample = static_cast<std::int16_t>(12000.0 * std::sin(kTwoPi * 440.0 * i / sampleRateHz));
        for (int c = 0; c < channels; ++c) {
            PutLittle(wav, static_cast<std::uint16_t>(sample), 2);
        }
    }
    WriteFileBytes(path, wav);
}

std::optional<std::filesystem::path> MakeLameMp3(const std::filesystem::path& folder,
                                                 const LameRequest& request) {
    const std::filesystem::path wav = folder / (request.name + ".wav");
    const std::filesystem::path mp3 = folder / request.name;
    WriteSineWav(wav, request.seconds, request.sampleRateHz, request.mono ? 1 : 2);
    std::ostringstream command;
    // The options go in unquoted, so that the shell splits them into words; the paths are quoted
    // to stay whole.
    command << "lame --quiet -b " << request.bitRateKbps << (request.mono ? " -m m" : "") << ' '
            << request.lameOptions << ' ' << Quoted(wav) << ' ' << Quoted(mp3);
    const int status = std::system(command.str().c_str());
    std::error_code ignored;
    // Removed before the status is looked at, so that the WAV goes after a failure too. Failing to
    // remove it does not fail the test.
    std::filesystem::remove(wav, ignored);
    if (status != 0 || !std::filesystem::exists(mp3)) {
        // Marks the test as failed but lets it run on, so callers must check the optional before
        // using the path.
        ADD_FAILURE() << "lame failed (" << status << "): " << command.str();
        return std::nullopt;
    }
    return mp3;
}

std::optional<std::filesystem::path> MakeCoverJpeg(const std::filesystem::path& folder) {
    const std::filesystem::path jpeg = folder / "cover.jpg";
    // testsrc is a picture ffmpeg draws itself, so no input file is needed. -y replaces an earlier
    // cover.jpg without asking, and the empty input keeps ffmpeg from reading the terminal.
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=s=160x120 -frames:v 1 " +
                                Quoted(jpeg) + " </dev/null";
    const int status = std::system(command.c_str());
    if (status != 0 || !std::filesystem::exists(jpeg)) {
        ADD_FAILURE() << "ffmpeg failed (" << status << "): " << command;
        return std::nullopt;
    }
    return jpeg;
}

}  // namespace coupilo::test
