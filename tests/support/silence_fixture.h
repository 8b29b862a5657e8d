#pragma once
// A recording with silences of known places, made at test time: sox writes tone
// bursts, silent gaps of -60 dBFS noise and a quiet passage at -40 dBFS, and
// lame encodes them at a constant bit rate.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace coupilo::test {

enum class SegmentKind {
    Tone,     // 440 Hz at -12 dBFS RMS
    Silence,  // white noise at -60 dBFS RMS, each channel its own
    Quiet,    // 1 kHz at -40 dBFS RMS: quiet, but no silence at -48 dBFS
    Hiss,     // white noise at -44 dBFS RMS, each channel its own, as a tape's hiss
};

struct Segment {
    SegmentKind kind;
    double seconds;
};

// The fixture: tone bursts separated by silences of 0.3, 0.6, 1 and 2 s, and a
// quiet passage between two bursts.
const std::vector<Segment>& SilenceFixtureSegments();

struct EncodedFixture {
    std::filesystem::path path;
    int sampleRateHz = 0;
    // Seconds by which the decoded audio lags the sox audio: lame's encoder delay
    // of 576 samples and the decoder's own 529. The file as a player without
    // gapless decoding hears it from its first audio frame (after lame's Info
    // frame), and as the split's byte arithmetic counts it.
    double delaySeconds = 0.0;
};

struct FixtureRequest {
    std::string name = "silences.mp3";
    int sampleRateHz = 44100;
    int bitRateKbps = 128;
    std::vector<Segment> segments = SilenceFixtureSegments();
    std::string lameOptions = "";  // more options for lame, e.g. "-m s"
};

// Writes the segments with sox and encodes them with lame (stereo, CBR). Empty,
// with the failure reported, when either tool fails.
std::optional<EncodedFixture> MakeSilenceFixture(const std::filesystem::path& folder,
                                                 const FixtureRequest& request);

// Where each silence of at least `minSeconds` lies in the decoded audio, in
// seconds: its start and end, in order.
struct ExpectedSilence {
    double startSeconds;
    double endSeconds;
};
std::vector<ExpectedSilence> ExpectedSilences(const std::vector<Segment>& segments, double minSeconds,
                                              double delaySeconds);

}  // namespace coupilo::test
