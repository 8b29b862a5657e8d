/*
 * Builds an MP3 whose silences lie at known times, and computes those times for comparison. Each
 * segment becomes a WAV file made by sox, sox joins these files, and lame encodes the result; the
 * intermediate files are then removed whether or not the tools succeeded. The expected silences
 * come from the same list of segments, moved by the delay that the fixture carries, so both sides
 * must be given the same list.
 */
#include "support/silence_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/mp3_builder.h"

namespace coupilo::test {

namespace {

// sox's sine peaks at its volume, so its RMS is volume / sqrt 2; its white noise
// is uniform, with an RMS of volume / sqrt 3. One noise type per channel gives
// each channel noise of its own.
std::string SynthEffect(const Segment& segment) {
    char effect[96];
    switch (segment.kind) {
    case SegmentKind::Tone:
        // 0.35566 / sqrt 2 is about 0.2515, which is -12 dBFS. The levels below follow the same
        // way: 0.0017321 / sqrt 3 = 0.001 (-60), 0.010929 / sqrt 3 = 0.00631 (-44) and 0.014142 /
        // sqrt 2 = 0.01 (-40).
        std::snprintf(effect, sizeof effect, "synth %.3f sine 440 vol %.6f", segment.seconds, 0.35566);
        break;
    case SegmentKind::Silence:
        std::snprintf(effect, sizeof effect, "synth %.3f whitenoise whitenoise vol %.6f", segment.seconds,
                      0.0017321);
        break;
    case SegmentKind::Hiss:
        std::snprintf(effect, sizeof effect, "synth %.3f whitenoise whitenoise vol %.6f", segment.seconds,
                      0.010929);
        break;
    case SegmentKind::Quiet:
        std::snprintf(effect, sizeof effect, "synth %.3f sine 1000 vol %.6f", segment.seconds, 0.014142);
        break;
    }
    return effect;
}

// The failure reported here does not end the test, so the caller still reaches its clean-up.
bool Run(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status != 0) {
        ADD_FAILURE() << "failed (" << status << "): " << command;
        return false;
    }
    return true;
}

}  // namespace

const std::vector<Segment>& SilenceFixtureSegments() {
    static const std::vector<Segment> segments = {
        {SegmentKind::Tone, 2.0},    {SegmentKind::Silence, 0.3}, {SegmentKind::Tone, 1.5},
        {SegmentKind::Silence, 0.6}, {SegmentKind::Tone, 1.5},    {SegmentKind::Quiet, 1.0},
        {SegmentKind::Tone, 1.0},    {SegmentKind::Silence, 1.0}, {SegmentKind::Tone, 1.5},
        {SegmentKind::Silence, 2.0}, {SegmentKind::Tone, 1.5},
    };
    return segments;
}

std::optional<EncodedFixture> MakeSilenceFixture(const std::filesystem::path& folder,
                                                 const FixtureRequest& request) {
    // At 44100 Hz the delay is 1105 / 44100, about 0.02506 s.
    EncodedFixture fixture{folder / request.name, request.sampleRateHz,
                           (576.0 + 529.0) / request.sampleRateHz};
    // One file a segment, put end to end: sox's own chain of effects would give
    // both channels the same noise.
    std::vector<std::filesystem::path> parts;
    bool made = true;
    for (std::size_t i = 0; i < request.segments.size() && made; ++i) {
        // The path is listed before sox runs, so that a part left half written by a failure is
        // removed too.
        parts.push_back(folder / (request.name + "." + std::to_string(i) + ".wav"));
        std::ostringstream sox;
        sox << "sox -n -r " << request.sampleRateHz << " -c 2 -b 16 " << Quoted(parts.back()) << ' '
            << SynthEffect(request.segments[i]);
        made = Run(sox.str());
    }
    const std::filesystem::path wav = folder / (request.name + ".wav");
    std::ostringstream join;
    join << "sox";
    for (const std::filesystem::path& part : parts) {
        join << ' ' << Quoted(part);
    }
    join << ' ' << Quoted(wav);
    std::ostringstream lame;
    // lame takes the rate in kHz: dividing by 1000.0 keeps 44100 as 44.1, where an integer
    // division would give 44.
    lame << "lame --quiet -b " << request.bitRateKbps << " --resample " << request.sampleRateHz / 1000.0
         << ' ' << request.lameOptions << ' ' << Quoted(wav) << ' ' << Quoted(fixture.path);
    made = made && Run(join.str()) && Run(lame.str());
    std::error_code ignored;
    for (const std::filesystem::path& part : parts) {
        std::filesystem::remove(part, ignored);
    }
    std::filesystem::remove(wav, ignored);
    if (!made) {
        return std::nullopt;
    }
    return fixture;
}

std::vector<ExpectedSilence> ExpectedSilences(const std::vector<Segment>& segments, double minSeconds,
                                              double delaySeconds) {
    std::vector<ExpectedSilence> silences;
    double at = delaySeconds;
    // The clock advances over every segment, including silences too short to list. With the
    // default segments, a minimum of 0.5 s and no delay, the 0.3 s gap is passed over and the
    // first entry runs from 3.8 to 4.4 s. Neighbouring silences are not merged.
    for (const Segment& segment : segments) {
        if (segment.kind == SegmentKind::Silence && segment.seconds >= minSeconds) {
            silences.push_back({at, at + segment.seconds});
        }
        at += segment.seconds;
    }
    return silences;
}

}  // namespace coupilo::test
