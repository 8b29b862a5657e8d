// Gapless splits and joins, and tagged tracks, of real lame files, checked by
// real decoders and a real tag reader: the tracks decoded one after the other
// are the decoded source, sample for sample, and each track lasts its span.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/info_frame.h"
#include "mp3/side_info.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"
#include "support/posix_only.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

// Each test encodes fresh material with lame in its own ScratchDir, runs the command line tool
// there through RunTool, and judges the files left on disk. The expected figures come from
// CountFrames, which walks the MP3 frames for raw sample counts and the delay and padding of the
// Info frame, while Decode gives the PCM to hold against them. The split tests compare tracks with
// the source or with a plain split, the join test compares one file with its inputs, and the tag
// test parses eyeD3 reports with Field. Setup steps and tool runs are asserted before their output
// is read, since everything after them depends on those files. The tests share no state but
// constants.
ToolRun RunTool(const std::vector<std::string>& args, const fs::path& dir) {
    return RunProgram(COUPILO_CLI_PATH, args, dir);
}

// A lame file of pink noise and a tone (music keeps the bit reservoir busy, a
// pure tone hardly uses it), 12 s long.
std::optional<fs::path> MakeMusicMp3(const fs::path& dir, const std::string& name, int kbps,
                                     int rateHz, const std::string& lameOptions) {
    // The WAV name is the full MP3 name plus an extension, so "album.mp3" goes through
    // "album.mp3.wav" and the two paths can't collide.
    const fs::path wav = dir / (name + ".wav");
    const fs::path mp3 = dir / name;
    // The noise has a fixed seed, so repeated runs encode the same material. The WAV is written at
    // rateHz, which leaves lame no need to resample when its output rate is the same.
    const ToolRun made = RunProgram(
        "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=12:c=pink:a=0.3:s=7", "-f",
                   "lavfi", "-i", "sine=f=330:d=12", "-filter_complex",
                   "[0][1]amix=inputs=2,aformat=channel_layouts=stereo", "-ar",
                   std::to_string(rateHz), wav.string()},
        dir);
    if (made.exitCode != 0) {
        return std::nullopt;
    }
    std::vector<std::string> args = {"--quiet", "-b", std::to_string(kbps)};
    // The options are split at the first space only: "-m j" becomes "-m" and "j", and "-p" is
    // passed alone. A string of three words would still give two arguments, the second with a
    // space in it, so a row can hold one option and its value at most.
    if (!lameOptions.empty()) {
        args.push_back(lameOptions.substr(0, lameOptions.find(' ')));
        if (lameOptions.find(' ') != std::string::npos) {
            args.push_back(lameOptions.substr(lameOptions.find(' ') + 1));
        }
    }
    args.push_back(wav.string());
    args.push_back(mp3.string());
    const ToolRun encoded = RunProgram("lame", args, dir);
    // The WAV goes before the exit code is looked at, so it is removed whether or not lame
    // succeeded.
    fs::remove(wav);
    if (encoded.exitCode != 0) {
        return std::nullopt;
    }
    return mp3;
}

// The decoded samples of a file, as 16-bit stereo bytes.
std::string Decode(const std::string& decoder, const fs::path& file, const fs::path& dir) {
    // Any name other than "ffmpeg" selects mpg123. Both are told to write 16-bit stereo, so a mono
    // source also gives 4 bytes per sample and the sizes can be compared.
    const ToolRun run = decoder == "ffmpeg"
                            ? RunProgram("ffmpeg", {"-v", "error", "-i", file.string(), "-f", "s16le",
                                                    "-ac", "2", "-"},
                                         dir)
                            : RunProgram("mpg123", {"-q", "-s", "-e", "s16", "--stereo", file.string()}, dir);
    // This has to be an EXPECT: the ASSERT macros return without a value, which a function
    // returning a string doesn't allow. After a failure the caller carries on with whatever was
    // decoded.
    EXPECT_EQ(run.exitCode, 0) << decoder << " " << file << "\n" << run.err;
    return run.out;
}

// Two channels of two bytes each, matching the s16 stereo output of Decode.
constexpr std::size_t kStereoSampleBytes = 4;

// What a file's frames say, read here on their own: the audio frames (an Info
// frame left out), and the delay and padding its Info frame gives.
struct FrameCount {
    // Counts complete Layer III frames only. Multiplied by samplesPerFrame it gives the raw
    // length, with encoder delay and padding still in it.
    std::size_t audioFrames = 0;
    int samplesPerFrame = 0;
    // Stays empty when the first frame is no Info frame, so callers test it before use.
    std::optional<mp3::LameTag> lame;
};

// Walks from byte 0, each frame's length leading to the next header. The walk ends at the first
// bytes that aren't a whole Layer III frame, so an ID3v1 trailer or a truncated last frame isn't
// counted. A file that opens with an ID3v2 tag would give zero frames.
FrameCount CountFrames(const Bytes& file) {
    FrameCount count;
    std::size_t at = 0;
    bool first = true;
    // A header takes four bytes, so fewer than that at the end can't be read as one.
    while (at + 4 <= file.size()) {
        const mp3::FrameHeader w = mp3::ReadFrameHeader(file.data() + at);
        const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(w);
        if (!length || at + *length > file.size()) {
            break;
        }
        // Only the first frame can be an Info frame. Later ones are counted as audio without
        // looking for a tag.
        const std::optional<mp3::InfoTag> tag =
            first ? mp3::ReadInfoTag(file.data() + at, *length) : std::nullopt;
        if (tag) {
            count.lame = tag->lame;
        } else {
            ++count.audioFrames;
        }
        count.samplesPerFrame = mp3::SamplesPerFrame(w);
        first = false;
        at += *length;
    }
    return count;
}

std::vector<fs::path> Tracks(const fs::path& folder) {
    std::vector<fs::path> tracks;
    for (const auto& entry : fs::directory_iterator(folder)) {
        tracks.push_back(entry.path());
    }
    // Directory iteration has no set order. Sorting the paths puts numbered names in playing
    // order, which the tests rely on when they index or concatenate tracks.
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}

struct GaplessSource {
    const char* name;
    int kbps;
    int rateHz;
    const char* lameOptions;
};
// googletest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const GaplessSource& s, std::ostream* os) { *os << s.name; }

class GaplessSplit : public ::testing::TestWithParam<GaplessSource> {};

// Five cuts at times that fall anywhere in a frame.
const std::vector<std::string> kCuts = {"--at", "0:01.37", "--at", "0:03.03", "--at", "0:05.50",
                                        "--at", "0:07.77", "--at", "0:10.01"};

// Splits `source` with and without --gapless at kCuts: the gapless tracks have
// the plain tracks' names and frames, each decodes to its span, and one after the
// other to the source's samples.
void ExpectGaplessTracksGiveTheSource(const ScratchDir& dir, const std::optional<fs::path>& source) {
    ASSERT_TRUE(source);
    fs::create_directory(dir / "plain");
    fs::create_directory(dir / "gapless");
    std::vector<std::string> plain = {"split", source->string(), "--dir", (dir / "plain").string()};
    plain.insert(plain.end(), kCuts.begin(), kCuts.end());
    std::vector<std::string> gapless = plain;
    gapless[3] = (dir / "gapless").string();
    gapless.push_back("--gapless");
    ASSERT_EQ(RunTool(plain, dir.Path()).exitCode, 0);
    const ToolRun run = RunTool(gapless, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // The same cuts and names as without the option.
    const std::vector<fs::path> plainTracks = Tracks(dir / "plain");
    const std::vector<fs::path> tracks = Tracks(dir / "gapless");
    ASSERT_EQ(tracks.size(), 6u);
    ASSERT_EQ(plainTracks.size(), tracks.size());

    // Each track's span: the frames of the plain track, less what decoders drop
    // from the source's start and end when its own tag says so.
    const FrameCount whole = CountFrames(ReadFileBytes(*source));
    const bool tagged = whole.lame && whole.lame->IsHonoured();
    std::vector<std::size_t> spans;
    for (std::size_t t = 0; t < plainTracks.size(); ++t) {
        EXPECT_EQ(plainTracks[t].filename(), tracks[t].filename());
        const FrameCount frames = CountFrames(ReadFileBytes(plainTracks[t]));
        std::size_t span = frames.audioFrames * static_cast<std::size_t>(whole.samplesPerFrame);
        if (tagged && t == 0) {
            span -= static_cast<std::size_t>(whole.lame->DelaySamples() + mp3::kDecoderDelaySamples);
        }
        if (tagged && t + 1 == plainTracks.size()) {
            span -= static_cast<std::size_t>(whole.lame->PaddingSamples() - mp3::kDecoderDelaySamples);
        }
        spans.push_back(span);
    }

    // Rejoined with --gapless, the tracks play on from each other: the joined
    // file gives the source back, not each joint's warm-up twice.
    std::vector<std::string> rejoin = {"join", "--gapless", "-o", (dir / "rejoined.mp3").string()};
    for (const fs::path& track : tracks) {
        rejoin.push_back(track.string());
    }
    const ToolRun rejoined = RunTool(rejoin, dir.Path());
    ASSERT_EQ(rejoined.exitCode, 0) << rejoined.err;

    for (const std::string decoder : {"ffmpeg", "mpg123"}) {
        SCOPED_TRACE(decoder);
        const std::string expected = Decode(decoder, *source, dir.Path());
        std::string joined;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const std::string pcm = Decode(decoder, tracks[t], dir.Path());
            EXPECT_EQ(pcm.size() / kStereoSampleBytes, spans[t]) << tracks[t].filename();
            joined += pcm;
        }
        ASSERT_EQ(joined.size(), expected.size());
        EXPECT_TRUE(joined == expected) << "the joined tracks differ from the source";
        const std::string again = Decode(decoder, dir / "rejoined.mp3", dir.Path());
        EXPECT_EQ(again.size(), expected.size());
        EXPECT_TRUE(again == expected) << "the rejoined file differs from the source";
    }
    for (const fs::path& track : tracks) {
        const ToolRun check = RunProgram("ffmpeg", {"-v", "error", "-i", track.string(), "-f", "null", "-"},
                                         dir.Path());
        EXPECT_EQ(check.err, "") << track.filename();
    }
}

TEST_P(GaplessSplit, TracksDecodeToTheSourceSampleForSample) {
    const GaplessSource& c = GetParam();
    ScratchDir dir;
    ExpectGaplessTracksGiveTheSource(dir, MakeMusicMp3(dir.Path(), "album.mp3", c.kbps, c.rateHz, c.lameOptions));
}

// Old ffmpeg versions wrote the Info frame at 56 kbps whatever the stream's
// rate: 182 bytes at 44.1 kHz, which end just after the delay and padding, the
// music length and CRCs falling past the frame. Decoders still take the delay
// and padding from it, so the tracks must too.
TEST(CliRealFiles, GaplessSplitTakesTheGapsOfAnInfoFrameCutShortAfterThem) {
    ScratchDir dir;
    const std::optional<fs::path> made = MakeMusicMp3(dir.Path(), "lame.mp3", 128, 44100, "");
    ASSERT_TRUE(made);
    const Bytes lame = ReadFileBytes(*made);
    const mp3::FrameHeader w = mp3::ReadFrameHeader(lame.data());
    const std::uint32_t lameInfoBytes = *mp3::LayerIIIFrameBytes(w);
    const std::optional<mp3::InfoTag> lameTag = mp3::ReadInfoTag(lame.data(), lameInfoBytes);
    ASSERT_TRUE(lameTag && lameTag->lame);

    // 56 kbps (index 4), no padding, no CRC: 182 bytes.
    const mp3::FrameHeader short56 = (w & ~mp3::FrameHeader{0xF200}) | (mp3::FrameHeader{4} << 12);
    Bytes frame(*mp3::LayerIIIFrameBytes(short56), 0);
    ASSERT_EQ(frame.size(), 182u);
    const std::size_t tagAt = 4 + mp3::SideInfoBytes(short56);
    std::copy(lame.begin(), lame.begin() + 4, frame.begin());
    frame[2] = static_cast<std::uint8_t>((short56 >> 8) & 0xFF);
    // "Info", its flags, frame and byte counts, TOC and quality as lame wrote them.
    std::copy(lame.begin() + tagAt, lame.begin() + tagAt + 120, frame.begin() + tagAt);
    const std::size_t lameAt = tagAt + 120;
    const char encoder[] = "Lavf55.12.100";
    std::copy(encoder, encoder + 13, frame.begin() + lameAt);
    std::copy(lame.begin() + lameAt + 21, lame.begin() + lameAt + 24, frame.begin() + lameAt + 21);
    ASSERT_EQ(lameAt + 24, 180u);

    const std::optional<mp3::InfoTag> tag = mp3::ReadInfoTag(frame.data(), frame.size());
    ASSERT_TRUE(tag && tag->lame);
    EXPECT_TRUE(tag->lame->IsHonoured());
    EXPECT_EQ(tag->lame->DelaySamples(), lameTag->lame->DelaySamples());
    EXPECT_EQ(tag->lame->PaddingSamples(), lameTag->lame->PaddingSamples());
    // One byte short of the padding: no tag to honour.
    const std::optional<mp3::InfoTag> cut = mp3::ReadInfoTag(frame.data(), lameAt + 23);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->lame);

    Bytes source = frame;
    source.insert(source.end(), lame.begin() + lameInfoBytes, lame.end());
    WriteFileBytes(dir / "ffmpeg55.mp3", source);
    ExpectGaplessTracksGiveTheSource(dir, dir / "ffmpeg55.mp3");
    // The first track keeps the source's delay, as its own tag says.
    const FrameCount first = CountFrames(ReadFileBytes(Tracks(dir / "gapless").front()));
    ASSERT_TRUE(first.lame);
    EXPECT_EQ(first.lame->DelaySamples(), lameTag->lame->DelaySamples());
}

// The low rate rows pass --resample with the same rate as the WAV, so lame doesn't choose another
// one. Row names become part of the test names, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    CliRealFiles, GaplessSplit,
    ::testing::Values(GaplessSource{"Cd128JointStereo", 128, 44100, "-m j"},
                      GaplessSource{"Mpeg1At48k320", 320, 48000, ""},
                      GaplessSource{"Mpeg2At22k32", 32, 22050, "--resample 22.05"},
                      GaplessSource{"Mpeg25At8k8", 8, 8000, "--resample 8"},
                      GaplessSource{"WithCrc", 128, 44100, "-p"}),
    [](const ::testing::TestParamInfo<GaplessSource>& info) { return std::string(info.param.name); });

TEST(CliRealFiles, GaplessSplitKeepsTheSourceTrailerOnEveryTrack) {
    ScratchDir dir;
    LameRequest request;
    request.name = "tagged.mp3";
    request.seconds = 4;
    request.lameOptions = "--id3v1-only --tt Titre --ta Artiste";
    const std::optional<fs::path> source = MakeLameMp3(dir.Path(), request);
    ASSERT_TRUE(source);
    const Bytes sourceBytes = ReadFileBytes(*source);
    // An ID3v1 tag is the last 128 bytes of a file, so both tracks must end with these very bytes.
    const Bytes trailer(sourceBytes.end() - 128, sourceBytes.end());
    const ToolRun run = RunTool({"split", source->string(), "--at", "0:01.50", "--gapless"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"tagged - 01.mp3", "tagged - 02.mp3"}) {
        const Bytes track = ReadFileBytes(dir / name);
        // Must hold before the next check, which steps back 128 bytes from the end.
        ASSERT_GT(track.size(), 128u);
        EXPECT_EQ(Bytes(track.end() - 128, track.end()), trailer) << name;
        // A fresh Info frame at the start.
        EXPECT_TRUE(mp3::ReadInfoTag(track.data(), track.size())) << name;
    }
}

// ---------------------------------------------------------------- join

TEST(CliRealFiles, GaplessJoinOfMixedBitRatesLastsTheSumOfItsInputs) {
    ScratchDir dir;
    std::vector<std::string> args = {"join", "--gapless", "-o", (dir / "joined.mp3").string()};
    double seconds = 0;
    // Samples of all inputs with every delay and padding included, the base for the exact length
    // expected below.
    std::size_t rawSamples = 0;
    std::string firstPcm;
    std::optional<mp3::LameTag> firstTag;
    // Overwritten by each part after the first, so it ends up with the tag of the third.
    std::optional<mp3::LameTag> lastTag;
    const int rates[] = {128, 192, 160};  // all kept at 44.1 kHz by lame
    for (int i = 0; i < 3; ++i) {
        const std::optional<fs::path> part =
            MakeMusicMp3(dir.Path(), "part" + std::to_string(i) + ".mp3", rates[i], 44100, "");
        ASSERT_TRUE(part);
        seconds += ProbeSeconds(*part, dir.Path());
        const FrameCount frames = CountFrames(ReadFileBytes(*part));
        rawSamples += frames.audioFrames * static_cast<std::size_t>(frames.samplesPerFrame);
        (i == 0 ? firstTag : lastTag) = frames.lame;
        if (i == 0) {
            firstPcm = Decode("ffmpeg", *part, dir.Path());
        }
        args.push_back(part->string());
    }
    ASSERT_TRUE(firstTag && lastTag);
    const ToolRun run = RunTool(args, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const fs::path joined = dir / "joined.mp3";
    // The tolerance is one frame, 1152 samples at 44.1 kHz or about 26 ms.
    EXPECT_NEAR(ProbeSeconds(joined, dir.Path()), seconds, 1152.0 / 44100);
    const FrameCount frames = CountFrames(ReadFileBytes(joined));
    ASSERT_TRUE(frames.lame);
    EXPECT_EQ(frames.lame->DelaySamples(), firstTag->DelaySamples());
    EXPECT_EQ(frames.lame->PaddingSamples(), lastTag->PaddingSamples());
    const std::string pcm = Decode("ffmpeg", joined, dir.Path());
    // Only the first input's delay and the last one's padding are dropped.
    EXPECT_EQ(pcm.size() / kStereoSampleBytes,
              rawSamples - static_cast<std::size_t>(firstTag->DelaySamples() + lastTag->PaddingSamples()));
    // Only the first input can be compared as a prefix: the padding it drops when decoded alone
    // stays in the joined file and shifts what follows.
    EXPECT_EQ(pcm.substr(0, firstPcm.size()), firstPcm);
}

// ---------------------------------------------------------------- tags

// The value eyeD3 prints after `label` on its own line, empty when it prints none.
std::string Field(const std::string& report, const std::string& label) {
    // The leading newline ties the label to the start of a line, so "artist: " doesn't match
    // inside "album artist: ". A label on the very first line of the report isn't found.
    const std::size_t at = report.find("\n" + label);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + 1 + label.size();
    // A tab also ends the value, as a line can hold several fields: "\ntrack: 1/3\t" with "track:
    // " reads from 8 up to 11 and gives "1/3". Without either character the rest of the report is
    // returned.
    const std::size_t end = report.find_first_of("\t\n", from);
    return report.substr(from, end - from);
}

// One row per expected track. The second title shows the cut: its thirtieth character is the space
// after "trop", and the expected v1Title does without it.
struct TaggedTrack {
    const char* file;
    const char* title;
    const char* artist;
    const char* track;    // ID3v2: "n/N"
    const char* v1Title;  // cut to 30 characters
};

TEST(CliRealFiles, TaggedTracksReadBackInATagReader) {
    COUPILO_NEEDS_TAGLIB();
    ScratchDir dir;
    const std::optional<fs::path> cover = MakeCoverJpeg(dir.Path());
    ASSERT_TRUE(cover);
    LameRequest request;
    request.name = "disque.mp3";
    request.seconds = 6;
    request.lameOptions = "--tt 'Album complet' --ta Orchestre --tl Disque --ty 2021 --tg Classical "
                          "--tc 'Un commentaire' --ti " + cover->string();
    const std::optional<fs::path> source = MakeLameMp3(dir.Path(), request);
    ASSERT_TRUE(source);
    WriteFileBytes(dir / "disque.cue",
                   [] {
                       const std::string sheet =
                           "PERFORMER \"Orchestre de Lyon\"\nTITLE \"Concert à Lyon\"\n"
                           "FILE \"disque.mp3\" MP3\n"
                           "  TRACK 01 AUDIO\n    TITLE \"Ouverture\"\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    TITLE \"Un allegro au titre bien trop long pour ID3v1\"\n"
                           "    PERFORMER \"Soliste\"\n    INDEX 01 00:02:00\n";
                       return Bytes(sheet.begin(), sheet.end());
                   }());
    // The sheet starts tracks at 0 and 2 s and --at adds a cut at 4 s, so three tracks result. The
    // third has no entry in the sheet: its title is the source's own with the number added and its
    // artist is the source's, while the album still comes from the sheet.
    const ToolRun run = RunTool({"split", source->string(), "--cue", (dir / "disque.cue").string(),
                                 "--at", "0:04", "--tag", "--gapless"},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const TaggedTrack tracks[] = {
        {"disque - 01.mp3", "Ouverture", "Orchestre de Lyon", "1/3", "Ouverture"},
        {"disque - 02.mp3", "Un allegro au titre bien trop long pour ID3v1", "Soliste", "2/3",
         "Un allegro au titre bien trop"},
        {"disque - 03.mp3", "Album complet 3", "Orchestre", "3/3", "Album complet 3"},
    };
    for (const TaggedTrack& t : tracks) {
        SCOPED_TRACE(t.file);
        const fs::path track = dir / t.file;
        const ToolRun v2 = RunProgram("eyeD3", {"--no-color", "-2", track.string()}, dir.Path());
        ASSERT_EQ(v2.exitCode, 0) << v2.err;
        EXPECT_NE(v2.out.find("ID3 v2.4:"), std::string::npos) << v2.out;
        EXPECT_EQ(Field(v2.out, "title: "), t.title);
        EXPECT_EQ(Field(v2.out, "artist: "), t.artist);
        EXPECT_EQ(Field(v2.out, "album: "), "Concert à Lyon");
        EXPECT_EQ(Field(v2.out, "album artist: "), "Orchestre de Lyon");
        EXPECT_EQ(Field(v2.out, "track: "), t.track);
        EXPECT_EQ(Field(v2.out, "recording date: "), "2021");
        // Searched for anywhere in the report, since Field would demand that the genre start a
        // line.
        EXPECT_NE(v2.out.find("genre: Classical"), std::string::npos);
        EXPECT_NE(v2.out.find("\nUn commentaire\n"), std::string::npos);
        EXPECT_NE(v2.out.find("[Type: image/jpeg]"), std::string::npos);

        // A second run with -1 reads the ID3v1 tag alone, so values from the ID3v2 tag can't stand
        // in for it.
        const ToolRun v1 = RunProgram("eyeD3", {"--no-color", "-1", track.string()}, dir.Path());
        ASSERT_EQ(v1.exitCode, 0) << v1.err;
        EXPECT_NE(v1.out.find("ID3 v1.1:"), std::string::npos) << v1.out;
        EXPECT_EQ(Field(v1.out, "title: "), t.v1Title);
        EXPECT_EQ(Field(v1.out, "album: "), "Concert à Lyon");
        // ID3v1.1 stores a bare track number, so "2/3" is expected as "2". Taking one character
        // works for track numbers below 10.
        EXPECT_EQ(Field(v1.out, "track: "), std::string(t.track).substr(0, 1));
    }
}

}  // namespace
}  // namespace coupilo::test
