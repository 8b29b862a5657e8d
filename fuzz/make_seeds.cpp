// Writes the seed corpora of the fuzz targets into one folder per target:
//   make_seeds OUT_DIR   ->  OUT_DIR/{frame_scan,stream_report,time_map,cut_list,split,gapless,join,cue}/...
// Hand-built frames and streams at the scan's seams, ID3 tags, a lame-encoded
// second when lame is installed, time texts, names, split requests, cue sheets.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input_writer.h"
#include "support/mp3_builder.h"

namespace {

namespace fs = std::filesystem;
using coupilo::fuzz::InputWriter;
using coupilo::test::Bytes;
using coupilo::test::HeaderFields;
namespace t = coupilo::test;

// Write sets this on any failure and carries on, so one bad file does not stop the others; main
// turns it into the exit status at the very end.
bool g_failed = false;

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing comes before the test because the stream buffers its output: an error that shows
    // only when the last bytes are flushed, such as a full disk, would otherwise be missed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        g_failed = true;
    }
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        t::Append(all, part);
    }
    return all;
}

// The index is the header's 4-bit bit rate index, not a rate in kbit/s: for MPEG-1 Layer III, 9
// means 128. Channel mode 3 is mono and 0 is stereo. Fields not set here keep the defaults of
// HeaderFields.
HeaderFields Mpeg(coupilo::mp3::MpegVersion version, int index, bool crc = false, int mode = 0) {
    HeaderFields f;
    f.version = version;
    f.bitRateIndex = index;
    f.crc = crc;
    f.channelMode = mode;
    return f;
}

// A lame file of `seconds`, or nothing when lame is not installed.
Bytes Lame(const fs::path& scratch, const std::string& name, double seconds, int kbps,
           const std::string& options) {
    // The shell's status is nonzero when it finds no such command. The empty result is then the
    // signal the seed functions test before writing a seed made from it, so the corpora can be
    // built without lame, just with fewer files.
    if (std::system("command -v lame >/dev/null 2>&1") != 0) {
        return {};
    }
    t::LameRequest request;
    request.name = name;
    request.seconds = seconds;
    request.bitRateKbps = kbps;
    request.lameOptions = options;
    // A failed encoding gives the same empty result as a missing lame, and is not counted as a
    // failure of the run.
    const auto made = t::MakeLameMp3(scratch, request);
    return made ? t::ReadFileBytes(*made) : Bytes{};
}

void FrameScanSeeds(const fs::path& dir, const Bytes& lame, const Bytes& lameTagged) {
    using coupilo::mp3::MpegVersion;
    const HeaderFields cbr = Mpeg(MpegVersion::Mpeg1, 9);
    Write(dir, "cbr128", t::CbrStream(cbr, 4, true));
    Write(dir, "cbr128_tag", Concat({t::CbrStream(cbr, 3), t::Id3v1TagBytes()}));
    Write(dir, "mpeg2_mono_crc", t::CbrStream(Mpeg(MpegVersion::Mpeg2, 9, true, 3), 4));
    Write(dir, "mpeg25", t::CbrStream(Mpeg(MpegVersion::Mpeg25, 5), 4));
    // The 4 header bytes take offsets 999 to 1002 here, so they straddle offset 1000; in the next
    // seed they begin exactly on it.
    Write(dir, "header_at_999", Concat({t::Filler(999), t::CbrStream(cbr, 2)}));
    Write(dir, "header_at_1000", Concat({t::Filler(1000), t::CbrStream(cbr, 2)}));
    // The header sits at 1200 in a file of 1200 + 4 + 296 = 1500 bytes. Only 300 bytes remain from
    // it, less than a 128 kbit/s MPEG-1 Layer III frame takes at any sample rate (384 at 48 kHz),
    // so its frame runs past the end of the file.
    Write(dir, "short_1500_header_1200", Concat({t::Filler(1200), t::HeaderBytes(cbr), t::Filler(296)}));
    // The header is the last 4 bytes of the file, the last place where a whole header word can
    // still be read.
    Write(dir, "header_last_4", Concat({t::Filler(2000), t::HeaderBytes(cbr)}));
    // The header's 4 bytes and 496 of filler put the text at offset 500, far from where a tag
    // frame would hold it. In the next seed the text starts at 999 and straddles offset 1000.
    Write(dir, "xing_500", Concat({t::HeaderBytes(cbr), t::Filler(496), Text("Xing"), t::Filler(600)}));
    Write(dir, "xing_999", Concat({t::Filler(999), Text("Xing"), t::CbrStream(cbr, 1)}));
    Write(dir, "xing_frame", Concat({t::InfoFrame(cbr, "Xing"), t::CbrStream(cbr, 3)}));
    Write(dir, "info_frame", Concat({t::InfoFrame(cbr), t::CbrStream(cbr, 3), t::Id3v1TagBytes()}));
    // The tag frame has bit rate index 5 (64 kbit/s) and the audio has index 1 (32 kbit/s), so the
    // two kinds of frame differ in length and a reader cannot step through the audio with the
    // first frame's length.
    Write(dir, "info_frame_other_rate",
          Concat({t::InfoFrame(Mpeg(MpegVersion::Mpeg1, 5)), t::CbrStream(Mpeg(MpegVersion::Mpeg1, 1), 3)}));
    Write(dir, "info_frame_crc_lame",
          Concat({t::InfoFrame(Mpeg(MpegVersion::Mpeg1, 9, true), "Info", 36),
                  t::CbrStream(Mpeg(MpegVersion::Mpeg1, 9, true), 3)}));
    Write(dir, "vbri_frame", Concat({t::InfoFrame(cbr, "VBRI", 36), t::CbrStream(cbr, 3)}));
    Write(dir, "trailing_tags", Concat({t::CbrStream(cbr, 3), t::ApeTag("Titre", true), t::Lyrics3v2Block("Paroles"),
                                        t::Id3v2Tag(t::Filler(20), true), t::Id3v1TagBytes()}));
    // A copy in which only the layer differs, so the file opens with a valid header of another
    // layer, 204 bytes ahead of the Layer III frames.
    HeaderFields layer2 = cbr;
    layer2.layer = 2;
    Write(dir, "layer2_first", Concat({t::HeaderBytes(layer2), t::Filler(200), t::CbrStream(cbr, 2)}));
    // Bit rate index 0 is the free format: the header is valid but gives no bit rate to work out a
    // frame length from.
    Write(dir, "free_format", Concat({t::HeaderBytes(Mpeg(MpegVersion::Mpeg1, 0)), t::Filler(400)}));
    Write(dir, "id3v2_utf16", Concat({t::Id3v2Tag(t::Id3v2Utf16TitleBody("Titre", 20)), t::CbrStream(cbr, 3)}));
    Write(dir, "id3v2_two_footer", Concat({t::Id3v2Tag(t::Filler(30)), t::Id3v2Tag(t::Filler(12), true),
                                           t::CbrStream(cbr, 2)}));
    Write(dir, "id3v2_past_end", Concat({t::Id3v2Tag(t::Filler(10), false, 4, 5000), t::CbrStream(cbr, 2)}));
    Write(dir, "tag_only", t::Id3v1TagBytes());
    // The start of an MPEG-1 Layer III header, one byte short of the four that a header word
    // needs.
    Write(dir, "three_bytes", Bytes{0xFF, 0xFB, 0x90});
    if (!lame.empty()) {
        Write(dir, "lame_1s", lame);
    }
    if (!lameTagged.empty()) {
        Write(dir, "lame_1s_id3v2", lameTagged);
    }
}

// cut_list_fuzz: op numbers 0 typed time, 1 record, 2 select and remove,
// 3 clear, 4 track info, 5 player answer, 6 track name.
void CutListSeeds(const fs::path& dir) {
    const std::vector<std::string> times = {"1:05", "1:05.5", "1:5", "12:34.567", "1:234", "0012:00",
                                            "90", "5:", ":30", "1:60", "", "1000:00.00", "-1:00",
                                            "+1:00", "1:-5", " 1: 2.3", "999:59.99", "0:00"};
    // Each text is followed by a second typed time, 4:00, so the list is used again after whatever
    // the first text did to it.
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Strings go to the front of the input and numbers to the back, so only the order among
        // strings and the order among numbers matters. Here the front holds both texts and the
        // back holds two zero op numbers.
        InputWriter w;
        w.Byte(0);
        w.String(times[i]);
        w.Byte(0);
        w.String("4:00");
        Write(dir, "typed_" + std::to_string(i), w.Bytes());
    }
    {
        InputWriter w;  // add, add, remove the zero entry, remove a line, remove the zero entry
        for (const char* text : {"10:00", "2:30", "4:00.00"}) {
            w.Byte(0);
            w.String(text);
        }
        w.Byte(2);
        w.Byte(1);  // selects line 0
        w.Byte(2);
        w.Byte(3);  // selects line 2
        w.Byte(4);
        w.Byte(1);
        w.String("Artiste très long ----------------------------------------------------------------------------------------------");
        w.String("Titre");
        w.Byte(3);
        Write(dir, "list_ops", w.Bytes());
    }
    {
        InputWriter w;
        w.Byte(1);
        w.String("1:30");
        w.String("Art/../ist");
        // The hex escape ends at the letter i because that is not a hex digit. A letter from a to
        // f in its place would be taken into the escape.
        w.String("T\x01itle:*?");
        w.Integer(150, 4);
        w.Byte(5);
        // The top bit cancels the reader's offset: INT64_MIN + (2^63 + 754321) = 754321. Without
        // it the reader would get a hugely negative number.
        w.Integer(754321 | (1ull << 63), 8);  // the reader adds INT64_MIN
        w.Byte(5);
        w.Integer(1040 | (1ull << 63), 8);
        Write(dir, "record_and_player", w.Bytes());
    }
    // Each row holds five strings in the order they are read, the third being the name template.
    // The last two carry path separators, dot-dot and even template markers, to try them as values
    // put into a name. The C++ literal with two backslashes is one backslash in memory, which
    // InputWriter doubles again.
    const std::vector<std::vector<std::string>> names = {
        {"", "/musique/Concert.live.mp3", "%file% - %track%", "", ""},
        {"/pistes", "/m/x.mp3", "Mix- %track% - %artist% - %title%", "A/../..", "B\\C"},
        {"/pistes/", "/m/a.b.c.mp3", "%track%%track%%TRACK%", "%title%", "%track%"},
        {"", "rel.mp3", "%artist%", "..", ""},
        {"/d", "/m/s.mp3", "%file%", "", ""},
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        InputWriter w;
        w.Byte(6);
        for (const std::string& text : names[i]) {
            w.String(text);
        }
        w.Integer(i * 50, 3);
        w.Byte(1);
        Write(dir, "name_" + std::to_string(i), w.Bytes());
    }
}

// split_fuzz: from the back, equal-segment mode, the template kind, the cut
// count and the cuts (hundredths, 3 bytes each), the part to keep (its start,
// its end + 1 with 0 for none, 3 bytes each) and whether its runs are gapless;
// the rest is the source.
struct KeptPart {
    // In hundredths, like the cuts.
    int from = 0;
    // Written as until + 1, so -1 goes out as 0. An end at 0 is therefore distinct from no end: it
    // is written as 1, and an end at 17 as 18.
    int until = -1;  // none
    bool gapless = false;
};
Bytes SplitRequest(const Bytes& source, bool equal, int kind, const std::vector<int>& cuts,
                   const KeptPart& part = {}) {
    // The order and width of these numbers are the input format: one more, one fewer or one of
    // another width shifts every later field. The count must stay within 12, because gapless_fuzz
    // reads it in the range 0 to 12 and would take 13 as 0.
    InputWriter w;
    w.Byte(equal ? 1 : 0);
    w.Byte(static_cast<std::uint8_t>(kind));
    w.Byte(static_cast<std::uint8_t>(cuts.size()));
    for (int cut : cuts) {
        // Three bytes because the reader's range goes up to 99999, which needs 17 bits. A larger
        // cut would wrap: 100000 would be read as 0.
        w.Integer(static_cast<std::uint64_t>(cut), 3);
    }
    w.Integer(static_cast<std::uint64_t>(part.from), 3);
    w.Integer(static_cast<std::uint64_t>(part.until + 1), 3);
    w.Byte(part.gapless ? 1 : 0);
    // No string is written, so the source starts at byte 0 of the input and the numbers come after
    // it.
    w.Rest(source);
    return w.Bytes();
}

void SplitSeeds(const fs::path& dir, const Bytes& lame) {
    using coupilo::mp3::MpegVersion;
    const HeaderFields cbr = Mpeg(MpegVersion::Mpeg1, 9);
    // Twelve MPEG-1 Layer III frames of 1152 samples last about 0.29 second at 48 kHz and 0.43 at
    // 32 kHz. Cuts at 5 and 17 hundredths thus fall inside the stream, and one at 9000 (90
    // seconds) far beyond it.
    const Bytes stream = t::CbrStream(cbr, 12, true);
    const Bytes tagged = Concat({stream, t::Id3v1TagBytes()});
    Write(dir, "zero_only", SplitRequest(tagged, false, 0, {0}));
    Write(dir, "two_cuts", SplitRequest(tagged, false, 1, {0, 5, 17}));
    Write(dir, "beyond_end", SplitRequest(stream, false, 2, {0, 3, 9000}));
    Write(dir, "equal", SplitRequest(tagged, true, 0, {0, 4}));
    Write(dir, "info_first", SplitRequest(Concat({t::InfoFrame(cbr), stream, t::Id3v1TagBytes()}), false, 1,
                                         {0, 2, 6}));
    Write(dir, "id3v2_mpeg2", SplitRequest(Concat({t::Id3v2Tag(t::Id3v2Utf16TitleBody()),
                                                  t::CbrStream(Mpeg(MpegVersion::Mpeg2, 5, true, 3), 10)}),
                                          false, 3, {0, 10, 30}));
    Write(dir, "header_at_seam", SplitRequest(Concat({t::CbrStream(cbr, 2), t::Filler(1200),
                                                     t::CbrStream(cbr, 3)}), false, 0, {0, 5}));
    // The kept part runs from 5 to 17, both of them cuts, with the cut at 10 between them.
    Write(dir, "kept_inner", SplitRequest(tagged, false, 1, {0, 5, 10, 17}, {5, 17, false}));
    // The part starts and ends at 0, so it is empty, unlike the default that has no end.
    Write(dir, "kept_none", SplitRequest(tagged, false, 0, {0, 5}, {0, 0, false}));
    if (!lame.empty()) {
        Write(dir, "lame_1s", SplitRequest(lame, false, 1, {0, 25, 50, 75}));
        // The start at 30 falls between the cuts at 25 and 50, while the end at 75 is itself a
        // cut.
        Write(dir, "lame_kept_gapless", SplitRequest(lame, false, 1, {0, 25, 50, 75}, {30, 75, true}));
    }
}

// join_fuzz: from the back the input count (1 to 4), then before each input but
// the last its length, in a range of the bytes that remain; the inputs follow
// one another from the front, the last taking the rest.
int RangeBytes(std::uint64_t range) {
    // Counts as FuzzedDataProvider does, a byte at a time while the range still has bits left: 255
    // takes 1 byte, 256 takes 2, and 0 takes none. The limit of 8 also keeps the shift under 64
    // bits, beyond which it is undefined.
    int bytes = 0;
    while (bytes < 8 && (range >> (8 * bytes)) > 0) {
        ++bytes;
    }
    return bytes;
}

// Needs one to four inputs: with none, the size minus one below would wrap to a huge number, and
// with five the count would be read as one.
Bytes JoinRequest(const std::vector<Bytes>& inputs) {
    std::uint64_t payload = 0;
    for (const Bytes& input : inputs) {
        payload += input.size();
    }
    // The length fields' sizes depend on the total, which depends on them.
    std::vector<int> sizes(inputs.size() - 1, 1);
    // Each round recomputes the widths from the last guess until they agree. With two inputs of
    // 255 bytes in all, a 1-byte field makes 256 bytes remain, which needs 2 bytes; the next round
    // has 257, which still needs 2, and the width settles.
    for (int round = 0; round < 8; ++round) {
        std::uint64_t remaining = payload;
        for (int size : sizes) {
            remaining += static_cast<std::uint64_t>(size);
        }
        for (std::size_t i = 0; i + 1 < inputs.size(); ++i) {
            // The range's upper end is what remains before the length is read, so it still
            // includes this field itself. The count byte is left out, as the reader has already
            // taken it.
            sizes[i] = RangeBytes(remaining);
            remaining -= static_cast<std::uint64_t>(sizes[i]) + inputs[i].size();
        }
    }
    InputWriter w;
    w.Byte(static_cast<std::uint8_t>(inputs.size() - 1));  // read as 1 + byte % 4
    Bytes front;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The last input gets no length because the reader gives it all that remains. An empty
        // input before it still gets a field, holding 0.
        if (i + 1 < inputs.size()) {
            w.Integer(inputs[i].size(), sizes[i]);
        }
        t::Append(front, inputs[i]);
    }
    w.Rest(front);
    return w.Bytes();
}

void JoinSeeds(const fs::path& dir, const Bytes& lame) {
    using coupilo::mp3::MpegVersion;
    const HeaderFields cbr = Mpeg(MpegVersion::Mpeg1, 9);
    const Bytes tagged = Concat({t::Id3v2Tag(t::Id3v2Utf16TitleBody("Un", 8)), t::InfoFrame(cbr),
                                 t::CbrStream(cbr, 4), t::Id3v1TagBytes()});
    Write(dir, "one_tagged", JoinRequest({tagged}));
    Write(dir, "tagged_and_bare", JoinRequest({tagged, t::CbrStream(cbr, 3)}));
    Write(dir, "short_xing_mpeg2", JoinRequest({t::Filler(100), Concat({t::InfoFrame(cbr, "Xing"), t::CbrStream(cbr, 2)}),
                                                Concat({t::CbrStream(Mpeg(MpegVersion::Mpeg2, 5, true, 3), 3),
                                                        t::Id3v1TagBytes()})}));
    // An ID3v1 tag alone is exactly 128 bytes, and join_fuzz looks for tags at the end only in
    // inputs longer than that, so this one sits right on the limit. The empty input tests a length
    // of 0 between two others.
    Write(dir, "exactly_128_and_empty", JoinRequest({t::Id3v1TagBytes(), {}, t::CbrStream(cbr, 1)}));
    Write(dir, "trailing_tags", JoinRequest({Concat({t::CbrStream(cbr, 3), t::ApeTag("Titre", true),
                                                     t::Lyrics3v1Block("Paroles"), t::Id3v2Tag(t::Filler(20), true),
                                                     t::Id3v1TagBytes()}),
                                             Concat({t::CbrStream(cbr, 2), t::Lyrics3v2Block("La"),
                                                     t::ApeTag("T", false)})}));
    // The explicit length of 32 is needed because the text holds zero bytes, at the first of which
    // a plain C string would end. The fmt chunk has a 4-byte body, so data starts at offset 24 and
    // its contents at 32. Its size, 10 06 00 00, is little-endian 0x610 = 1552, so the chunk ends
    // at 1584 or at the end of the file if that comes first.
    const std::string riff = std::string("RIFF\x40\0\0\0WAVEfmt \x04\0\0\0U\0\x02\0data\x10\x06\0\0", 32);
    Write(dir, "riff", JoinRequest({Concat({Bytes(riff.begin(), riff.end()), t::CbrStream(cbr, 4), Bytes{0, 'L', 'I'}})}));
    if (!lame.empty()) {
        Write(dir, "lame_twice", JoinRequest({lame, lame}));
    }
}

// cue_fuzz: a length byte, the source's file name, then the sheet.
void CueSeeds(const fs::path& dir) {
    // Times are minutes, seconds and frames of 1/75 second, so 74 is the last valid frame. The
    // sheets vary line endings (LF, CRLF, lone CR), quoting, index order and the number of FILE
    // lines. The byte order mark is a literal of its own because the F of FILE is a hex digit and
    // would otherwise join the last escape.
    const std::vector<std::string> sheets = {
        "PERFORMER \"Groupe\"\nTITLE \"Album\"\nFILE \"concert.mp3\" MP3\n"
        "  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    PERFORMER \"Groupe\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Chanson\"\n    INDEX 00 03:58:60\n    INDEX 01 04:00:00\n"
        "  TRACK 03 AUDIO\n    TITLE \"Fin\"\n    INDEX 01 999:59:74\n",
        "FILE \"a.mp3\" MP3\nTRACK 1 AUDIO\nINDEX 01 01:02:03\nTRACK 2 AUDIO\nINDEX 01 00:30:00\n",
        "REM GENRE Rock\nFILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"" + std::string(150, 'T') +
            "\"\n    PERFORMER \"../../etc\"\n    INDEX 01 00:00:00\n",
        "\xEF\xBB\xBF" "FILE \"b.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    TITLE \"Caf\xC3\xA9\"\r\n"
        "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 1000:00:00\r\n",
        "FILE \"c.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:60:00\n  TRACK 02 AUDIO\n    INDEX 01 -1:00:00\n",
        "PERFORMER Groupe du disque\rFILE concert.mp3 MP3\r  TRACK 01 AUDIO\r    TITLE Premier titre\r"
        "    INDEX 01 00:00:00\r  TRACK 02 AUDIO\r    TITLE \"Sans fin\r    PERFORMER \"Sur\rdeux \\\"lignes\\\"\"\r"
        "    INDEX 01 01:00:00\r",
        "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 04:58:00\n"
        "FILE \"b.mp3\" MP3\n    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 00 02:00:00\n    INDEX 01 02:02:00\n",
    };
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // cue_fuzz reads a length byte and the source's name before the sheet.
        const std::string name = i % 2 == 0 ? "concert.mp3" : "/musique/a.MP3";
        // The name must fit its one length byte: the two used here take 11 and 14. Even-numbered
        // sheets get the first, which matches the FILE line of sheet 0.
        Write(dir, "sheet_" + std::to_string(i) + ".cue",
              Text(std::string(1, static_cast<char>(name.size())) + name + sheets[i]));
    }
}

// Four parameter bytes (threshold, minimum, place and trim, most cuts), then a file.
void SilenceSeeds(const fs::path& dir, const Bytes& lame, const Bytes& lameTagged) {
    using coupilo::mp3::MpegVersion;
    const HeaderFields cbr = Mpeg(MpegVersion::Mpeg1, 9);
    // Every seed must open with exactly four such bytes; with fewer, the first bytes of the audio
    // file would be read as parameters.
    const Bytes defaults{48, 50, 0, 0};
    Write(dir, "cbr128", Concat({defaults, t::CbrStream(cbr, 40, true)}));
    Write(dir, "info_frame_trimmed", Concat({Bytes{48, 1, 0x80, 3}, t::InfoFrame(cbr), t::CbrStream(cbr, 20),
                                             t::Id3v1TagBytes()}));
    Write(dir, "mpeg25_start", Concat({Bytes{30, 10, 1, 0}, t::CbrStream(Mpeg(MpegVersion::Mpeg25, 5), 30)}));
    Write(dir, "lone_header", Concat({defaults, t::HeaderBytes(cbr), t::Filler(600)}));
    if (!lame.empty()) {
        Write(dir, "lame_1s", Concat({defaults, lame}));
        Write(dir, "lame_1s_low_threshold", Concat({Bytes{90, 0, 2, 1}, lame}));
    }
    if (!lameTagged.empty()) {
        Write(dir, "lame_1s_id3v2", Concat({Bytes{20, 5, 0x81, 2}, lameTagged}));
    }
}

}  // namespace

// Takes the output folder, makes every corpus folder, encodes the two lame samples once and hands
// them to the seed functions. It returns 2 for a wrong call and 1 for a folder or file that could
// not be written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    for (const char* corpus : {"frame_scan", "stream_report", "time_map", "cut_list", "split", "gapless", "join", "cue", "silence"}) {
        // Unlike a failed file, a missing corpus folder ends the run at once, since every write
        // into it would fail.
        std::error_code error;
        fs::create_directories(out / corpus, error);
        if (error) {
            std::fprintf(stderr, "cannot make %s: %s\n", (out / corpus).c_str(), error.message().c_str());
            return 1;
        }
    }
    const fs::path scratch = out / "lame-scratch";
    fs::create_directories(scratch);
    const Bytes lame = Lame(scratch, "plain.mp3", 1.0, 128, "");
    const Bytes lameTagged = Lame(scratch, "tagged.mp3", 1.0, 96, "--id3v2-only --id3v2-utf16 --tt 'Un titre'");
    std::error_code ignored;
    // The encoded files can go already, because Lame has read them into memory; their folder lies
    // beside the corpora and should not stay among them. A failure to remove it is ignored.
    fs::remove_all(scratch, ignored);

    FrameScanSeeds(out / "frame_scan", lame, lameTagged);
    // The stream report reads the same kinds of files, header frames and tags.
    FrameScanSeeds(out / "stream_report", lame, lameTagged);
    FrameScanSeeds(out / "time_map", lame, lameTagged);  // the extent and the map of the same files
    CutListSeeds(out / "cut_list");
    SplitSeeds(out / "split", lame);
    // gapless_fuzz takes the mode, kind, count and cuts from the back in the same order and
    // widths. It reads no kept part, so the seven bytes of that part end up at the tail of its
    // source.
    SplitSeeds(out / "gapless", lame);  // read alike
    JoinSeeds(out / "join", lame);
    CueSeeds(out / "cue");
    SilenceSeeds(out / "silence", lame, lameTagged);
    return g_failed ? 1 : 0;
}
