// The whole split on arbitrary bytes and arbitrary cut lists, against the
// in-memory page, writing real tracks into a scratch folder. The source is
// analysed as the page would (a refused file is never split). When the run
// completes:
//   - the tracks without their tag copies, end to end, are the source's audio
//     from the audio start (the first frame, or the frame after an Info frame
//     there) up to the ID3v1 trailer;
//   - every track but the first begins with a header of the stream (its MPEG
//     version, layer, sampling-rate index and bit-rate index), and each ends
//     exactly at the first such header at or after its cut (counted from the
//     audio start in listed mode, from the track's own start in equal-segment
//     mode) and before the tags at the end, or at the end of the audio;
//   - every track ends with one copy of the source's tag, when it has one.
// A stream whose first 64 frames, walked by their lengths, change their
// bit-rate index is refused with the variable-rate message instead.
// Whatever the outcome: no file outside the folder, no descriptor left open,
// the source unchanged, never the success message after a failure.
// The same request with a part of the source to keep (and, in turn, both runs
// gapless) writes exactly the whole run's tracks that reach into that part,
// byte for byte, numbered from 1; none left, it is refused.
#include <fuzzer/FuzzedDataProvider.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "mp3/frame_header.h"
#include "mp3/header_search.h"
#include "mp3/trailing_tags.h"
#include "mp3/stream_analysis.h"
#include "cuts/cut_point.h"
#include "split/path_template.h"
#include "split/split_messages.h"
#include "split/split_worker.h"
#include "support/fake_page.h"

namespace {

namespace fs = std::filesystem;
namespace cuts = coupilo::cuts;
namespace split = coupilo::split;
namespace mp3 = coupilo::mp3;
using coupilo::app::RunOutcome;
using coupilo::fuzz::Check;
using coupilo::fuzz::ReadAll;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kTemplates[] = {"%file% - %track%", "%track%", "%artist% %title% %track%",
                                      "%track% %track%"};

// One folder for the whole fuzz run, removed at exit. Held on the heap and never
// freed, so the exit handler can still use it after static destructors ran.
const fs::path& ScratchFolder() { return coupilo::fuzz::ScratchFolder("split-fuzz"); }

std::uint32_t WordAt(const Bytes& b, std::uint64_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// The header word's version, layer and sampling-rate index are the stream's.
bool SameFormat(std::uint32_t w, const mp3::StreamFacts& stream) {
    return ((w >> 19) & 3) == static_cast<unsigned>(stream.version) &&
           ((w >> 17) & 3) == static_cast<unsigned>(stream.layerBits) &&
           ((w >> 10) & 3) == static_cast<unsigned>(stream.samplingRateIndex);
}

bool MatchAt(const Bytes& b, std::uint64_t at, std::uint64_t audioEnd, const mp3::StreamFacts& stream) {
    if (at + 4 > audioEnd) {
        return false;
    }
    const std::uint32_t w = WordAt(b, at);
    return mp3::IsFrameHeader(w) && SameFormat(w, stream) && ((w >> 12) & 15) == static_cast<unsigned>(stream.bitRateIndex);
}

// The first header of the stream at or after `from` that lies wholly before
// `end`, or `end`.
std::uint64_t NextMatch(const Bytes& b, std::uint64_t from, std::uint64_t end, const mp3::StreamFacts& stream) {
    for (std::uint64_t p = from; p + 4 <= end; ++p) {
        if (MatchAt(b, p, end, stream)) {
            return p;
        }
    }
    return end;
}

// True when one of the first 64 frames from `at`, stepped over by their
// lengths while they are headers of the stream's format, has another index.
bool RateChanges(const Bytes& b, std::uint64_t at, std::uint64_t end, const mp3::StreamFacts& stream) {
    for (int walked = 0; walked < 64 && at + 4 <= end; ++walked) {
        const std::uint32_t w = WordAt(b, at);
        if (!mp3::IsFrameHeader(w) || !SameFormat(w, stream)) {
            return false;
        }
        if (((w >> 12) & 15) != static_cast<unsigned>(stream.bitRateIndex)) {
            return true;
        }
        const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(w);
        if (!length) {
            return false;
        }
        at += *length;
    }
    return false;
}

// The tracks in `folder` by number from 1, track k named with line
// `firstLine` + k - 1, up to the first number with no file; every file there
// must be one of them.
std::vector<Bytes> ReadTracks(const fs::path& folder, const std::string& source, const char* nameTemplate,
                              const std::vector<cuts::CutPoint>& lines, std::size_t firstLine) {
    const split::BuiltTemplate built = split::BuildPathTemplate(folder.string() + "/", source, nameTemplate);
    std::vector<Bytes> tracks;
    for (int n = 0;; ++n) {
        const std::size_t line = firstLine + static_cast<std::size_t>(n);
        const cuts::CutPoint* record = line < lines.size() ? &lines[line] : nullptr;
        const split::TrackName name = split::ExpandTrackName(built.pathTemplate, source, record, n);
        if (!fs::exists(name.path)) {
            break;
        }
        tracks.push_back(ReadAll(name.path));
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++files;
    }
    Check(tracks.size() == files, "every file in the folder is a track of the run, numbered from 1");
    return tracks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static coupilo::fuzz::MemoryFile memory("split_source");
    FuzzedDataProvider in(data, size);
    const bool equal = in.ConsumeBool();
    const char* nameTemplate = kTemplates[in.ConsumeIntegralInRange<int>(0, 3)];
    const int cutCount = in.ConsumeIntegralInRange<int>(0, 12);
    std::vector<std::int32_t> cuts;
    for (int i = 0; i < cutCount && in.remaining_bytes() > 0; ++i) {
        cuts.push_back(in.ConsumeIntegralInRange<std::int32_t>(0, 99999));
    }
    const std::int32_t keepFrom = in.ConsumeIntegralInRange<std::int32_t>(0, 99999);
    const std::int32_t keepUntil = in.ConsumeIntegralInRange<std::int32_t>(-1, 99999);  // -1: none
    const bool gaplessKeep = in.ConsumeBool();
    const Bytes source = in.ConsumeRemainingBytes<std::uint8_t>();
    memory.Fill(source.data(), source.size());

    coupilo::test::FakePage page(split::kSplitIdleCaption);
    coupilo::app::PropertyList* properties = coupilo::app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    const mp3::SourceReport report = mp3::CheckSource(memory.Path(), properties);
    coupilo::app::DestroyPropertyList(properties);
    if (!report.accepted) {
        return 0;  // the page starts no run on a refused file
    }
    cuts::DurationList list;
    for (std::int32_t cut : cuts) {
        cuts::CutTime time{static_cast<unsigned>(cut / 6000), static_cast<unsigned>(cut % 6000 / 100),
                            static_cast<unsigned>(cut % 100)};
        cuts::CutPoint record;
        record.timeText = cuts::FormatCutTime(time);
        record.artist = "Art/../iste" + std::to_string(cut);
        record.title = "Ti:tre*" + std::to_string(cut % 7);
        list.AddCutPoint(record);
    }
    const fs::path out = ScratchFolder() / "out";
    fs::create_directories(out);
    split::SplitRequest request;
    request.source = memory.Path();
    request.stream = report.facts;
    request.nameTemplate = nameTemplate;
    request.folder = out.string() + "/";
    request.equalSegments = equal;
    request.lines = list.Lines();

    const int descriptors = coupilo::fuzz::OpenDescriptors();
    const RunOutcome outcome = split::SplitWorker(request, page);
    Check(coupilo::fuzz::OpenDescriptors() == descriptors, "no descriptor left open");
    for (const auto& entry : fs::directory_iterator(ScratchFolder())) {
        Check(entry.path() == out, "nothing written beside the chosen folder");
    }
    const Bytes after = ReadAll(memory.Path());
    Check(after == source, "the source is unchanged");
    const split::SplitMessage done = split::SplitMessageFor(split::SplitMessageId::Completed);
    Check(page.Messages().size() == 1, "one final message");
    Check((page.Messages()[0].text == done.text) == (outcome == RunOutcome::Completed),
          "the success message exactly when the run completed");
    Check(page.CurrentCaption() == split::kSplitIdleCaption && page.ChildrenEnabled(), "the page is idle");

    const std::vector<cuts::CutPoint>& lines = list.Lines();
    const std::uint64_t first = report.facts.firstFrameOffset;
    const bool tagged = source.size() >= 128 && std::memcmp(&source[source.size() - 128], "TAG", 3) == 0;
    const std::uint64_t audioEnd = tagged ? source.size() - 128 : source.size();
    const mp3::StreamFacts& stream = report.facts;
    const bool runnable = !lines.empty() && !(equal && lines.size() < 2) && report.facts.bitRateKbps > 0;
    // Where the audio starts and the tags at the end begin, as the engine's own
    // units (tested on their own) find them.
    std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(memory.Path());
    Check(file.has_value(), "the source opens");
    const std::optional<mp3::AudioStart> audioStart =
        first < audioEnd ? mp3::FindAudioStart(*file, first, audioEnd) : std::nullopt;
    const std::uint64_t start = audioStart ? audioStart->offsetBytes : audioEnd;
    const std::optional<std::uint64_t> tagsStart = mp3::TrailingTagsStart(*file, start, audioEnd);
    Check(tagsStart.has_value() && *tagsStart <= audioEnd, "the tags at the end");
    const std::uint64_t searchEnd = *tagsStart;
    if (!runnable) {
        Check(outcome == RunOutcome::Refused, "an unusable request is refused");
    } else if (first >= audioEnd) {
        // The first frame lies in the trailer: there is no audio to split.
        Check(outcome != RunOutcome::Completed, "no audio is no success");
    } else if (RateChanges(source, start, searchEnd, stream)) {
        Check(outcome == RunOutcome::Refused && page.Messages()[0].text ==
                                                    mp3::AnalysisMessage(mp3::AnalysisOutcome::XingFound).text,
              "a rate that changes is refused as a variable-rate stream");
    } else {
        Check(outcome == RunOutcome::Completed, "a sound source and list split completely");
    }

    // The tracks by number, as the run named them.
    const std::vector<Bytes> tracks = ReadTracks(out, memory.Path(), nameTemplate, lines, 0);
    if (outcome == RunOutcome::Completed) {
        Check(!tracks.empty(), "a completed run wrote a track");
        std::uint64_t audioBytes = 0;
        for (const Bytes& track : tracks) {
            if (tagged) {
                Check(track.size() >= 128 &&
                          std::memcmp(&track[track.size() - 128], &source[source.size() - 128], 128) == 0,
                      "each track ends with the tag copy");
            }
            audioBytes += track.size() - (tagged ? 128 : 0);
        }
        Check(audioBytes == audioEnd - start, "the tracks hold the audio");
        if (start != first) {
            Check(mp3::IsInfoFrame(&source[first], static_cast<std::size_t>(audioEnd - first)),
                  "the audio starts after the first frame only when that is an Info frame");
            Check(start == audioEnd || MatchAt(source, start, audioEnd, stream),
                  "the audio after an Info frame starts at a header of the stream");
        }
        const int blockBytes = report.facts.bitRateKbps * 10 / 8;
        std::uint64_t at = start;
        for (std::size_t n = 0; n < tracks.size(); ++n) {
            const Bytes& track = tracks[n];
            const std::uint64_t length = track.size() - (tagged ? 128 : 0);
            Check(std::equal(track.begin(), track.begin() + static_cast<long>(length), source.begin() + static_cast<long>(at)),
                  "the tracks end to end are the source's audio");
            if (n > 0) {
                Check(MatchAt(source, at, searchEnd, stream), "every track but the first begins with a header");
            }
            // Where this track must end.
            std::optional<std::uint64_t> target;
            if (equal) {
                target = at + std::uint64_t(lines[1].position) * blockBytes;
            } else if (n + 1 < lines.size()) {
                target = start + std::uint64_t(lines[n + 1].position) * blockBytes;
            }
            std::uint64_t end = target ? NextMatch(source, std::max(*target, at + 1), searchEnd, stream) : audioEnd;
            if (end == searchEnd) {
                end = audioEnd;  // no cut before the tags: the last track keeps them
            }
            Check(at + length == end, "each track ends at the first header at or after its cut");
            at += length;
        }
        Check(at == audioEnd, "the last track runs to the end of the audio");
    }

    // The part to keep, against the whole run (gapless, a whole run of its own).
    std::error_code ignored;
    std::vector<Bytes> whole = tracks;
    RunOutcome wholeOutcome = outcome;
    if (gaplessKeep) {
        const fs::path gaplessOut = ScratchFolder() / "gapless";
        fs::create_directories(gaplessOut);
        split::SplitRequest gapless = request;
        gapless.folder = gaplessOut.string() + "/";
        gapless.options.gapless = true;
        coupilo::test::FakePage gaplessPage(split::kSplitIdleCaption);
        wholeOutcome = split::SplitWorker(gapless, gaplessPage);
        whole = ReadTracks(gaplessOut, memory.Path(), nameTemplate, lines, 0);
        fs::remove_all(gaplessOut, ignored);
    }
    const fs::path keptOut = ScratchFolder() / "kept";
    fs::create_directories(keptOut);
    split::SplitRequest kept = request;
    kept.folder = keptOut.string() + "/";
    kept.options.gapless = gaplessKeep;
    kept.options.keepFromPosition = keepFrom;
    if (keepUntil >= 0) {
        kept.options.keepUntilPosition = keepUntil;
    }
    coupilo::test::FakePage keptPage(split::kSplitIdleCaption);
    const RunOutcome keptOutcome = split::SplitWorker(kept, keptPage);
    std::size_t begin = 0;
    std::size_t end = whole.size();
    if (!equal && wholeOutcome == RunOutcome::Completed) {
        const std::int64_t block = report.facts.bitRateKbps * 10 / 8;
        const std::int64_t audioHundredths = (static_cast<std::int64_t>(searchEnd - start) + block / 2) / block;
        const auto endOf = [&](std::size_t n) {
            return n + 1 < whole.size() ? std::int64_t{lines[n + 1].position} : audioHundredths;
        };
        while (keepFrom > 0 && begin < whole.size() && endOf(begin) <= keepFrom) {
            ++begin;
        }
        if (keepUntil >= 0) {
            end = begin;
            while (end < whole.size() && lines[end].position < keepUntil) {
                ++end;
            }
        }
    }
    if (wholeOutcome != RunOutcome::Completed) {
        Check(keptOutcome != RunOutcome::Completed, "a part of a run that cannot complete cannot either");
    } else if (begin >= end) {
        Check(keptOutcome == RunOutcome::Refused &&
                  keptPage.Messages()[0].text == split::SplitMessageFor(split::SplitMessageId::NoTrackKept).text,
              "nothing to keep is refused");
    } else {
        Check(keptOutcome == RunOutcome::Completed, "a part of a run that completes completes");
        const std::vector<Bytes> written = ReadTracks(keptOut, memory.Path(), nameTemplate, lines, begin);
        Check(written.size() == end - begin, "one track for each whole-run track in the part");
        for (std::size_t k = 0; k < written.size(); ++k) {
            Check(written[k] == whole[begin + k], "a track kept is the whole run's, byte for byte");
        }
    }
    fs::remove_all(keptOut, ignored);
    fs::remove_all(out, ignored);
    return 0;
}
