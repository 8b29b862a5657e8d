// The typed-time parse, the duration list and the track names on arbitrary
// texts. The input is a program: each step picks an operation and takes the
// texts it needs. After every step the list must hold its invariants and agree
// with a model kept here (a sorted set of positions and a selection).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "cuts/cut_point.h"
#include "split/path_template.h"

namespace {

using coupilo::fuzz::Check;
namespace cuts = coupilo::cuts;
namespace split = coupilo::split;

// Counts the bytes that lack the continuation form 10xxxxxx, so "é" (C3 A9) is one character. The
// first byte counts whatever it is, so a stray continuation byte at the start is one character
// too.
std::size_t Utf8Chars(const std::string& text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++chars;
        }
    }
    return chars;
}

cuts::CutTime TimeOf(std::int32_t position) {
    cuts::CutTime time;
    time.minutes = static_cast<unsigned>(position / 6000);
    time.seconds = static_cast<unsigned>(position % 6000 / 100);
    time.hundredths = static_cast<unsigned>(position % 100);
    return time;
}

// The parse must be the standard conversion "%3u:%2u.%2u" for texts without a
// sign (a sign is refused on purpose): two numbers or more and seconds to 59.
void CheckParse(const std::string& text) {
    const std::optional<cuts::CutTime> parsed = cuts::ParseCutTime(text);
    if (parsed) {
        Check(parsed->minutes <= 999 && parsed->seconds <= 59 && parsed->hundredths <= 99,
              "a parsed time is within mmm:ss.pp");
        Check(parsed->Position() >= 0 && parsed->Position() <= cuts::kLatestPosition,
              "a parsed position is listable");
        const std::string formatted = cuts::FormatCutTime(*parsed);
        Check(formatted.size() == 9, "the fixed form has 9 characters");
        Check(cuts::ParseCutTime(formatted) == parsed, "the fixed form parses back to the same time");
    }
    if (text.find_first_of("+-") != std::string::npos) {
        return;
    }
    unsigned minutes = 0, seconds = 0, hundredths = 0;
    const std::string terminated = text.c_str();  // the conversion stops at a NUL
    const int numbers = std::sscanf(terminated.c_str(), "%3u:%2u.%2u", &minutes, &seconds, &hundredths);
    const bool accepted = numbers >= 2 && seconds <= 59;
    Check(parsed.has_value() == accepted, "the parse accepts what the conversion accepts");
    if (accepted) {
        Check(parsed->minutes == minutes && parsed->seconds == seconds &&
                  parsed->hundredths == (numbers == 3 ? hundredths : 0u),
              "the parse reads the conversion's fields");
    }
}

struct Model {
    std::vector<std::int32_t> positions;  // sorted, distinct
    // An index into positions, so an insert at or before it must shift it; empty when no line is
    // selected.
    std::optional<int> selected;
};

void CheckList(const cuts::DurationList& list, const Model& model) {
    Check(list.Count() == static_cast<int>(model.positions.size()), "the line count is the model's");
    Check(list.Selected() == model.selected, "the selection is the model's");
    for (int i = 0; i < list.Count(); ++i) {
        const cuts::CutPoint& line = list.Line(i);
        Check(line.position == model.positions[static_cast<std::size_t>(i)], "each position is the model's");
        Check(line.position >= 0 && line.position <= cuts::kLatestPosition, "positions are listable");
        Check(line.timeText == cuts::FormatCutTime(TimeOf(line.position)),
              "each line's text is its position in the fixed form");
        Check(Utf8Chars(line.artist) <= cuts::kMaxNameChars && Utf8Chars(line.title) <= cuts::kMaxNameChars,
              "artist and title hold at most 100 characters");
        if (i > 0) {
            const cuts::CutPoint& before = list.Line(i - 1);
            Check(before.position < line.position, "time order, no two equal positions");
            Check(before.timeText < line.timeText, "text order is time order");
        }
    }
    if (list.Count() > 0) {
        Check(list.Line(0).position == 0 && list.Line(0).timeText == "000:00.00", "the zero entry first");
    }
}

// Predicts the outcome of an add and compares it with the list's answer: the new index, or empty
// on a refusal. Adding 500 to an empty model first inserts 0, so the positions become 0, 500 and
// the answer must be 1.
void ModelAdd(Model& model, std::int32_t position, std::optional<int> answer) {
    auto insert = [&](std::int32_t value) {
        const auto place = std::lower_bound(model.positions.begin(), model.positions.end(), value);
        const int index = static_cast<int>(place - model.positions.begin());
        model.positions.insert(place, value);
        if (model.selected && *model.selected >= index) {
            ++*model.selected;
        }
        return index;
    };
    if (std::binary_search(model.positions.begin(), model.positions.end(), position)) {
        Check(!answer, "a listed position is refused");
        return;
    }
    if (model.positions.empty() && position != 0) {
        insert(0);
    }
    const int index = insert(position);
    Check(answer == index, "the answer is the new line's index");
}

void CheckName(FuzzedDataProvider& in) {
    const std::string folder = in.ConsumeRandomLengthString(300);
    const std::string source = in.ConsumeRandomLengthString(300);
    const std::string nameTemplate = in.ConsumeRandomLengthString(300);
    cuts::CutPoint record;
    record.artist = in.ConsumeRandomLengthString(300);
    record.title = in.ConsumeRandomLengthString(300);
    const int n = in.ConsumeIntegralInRange<int>(0, 100000);
    const bool withRecord = in.ConsumeBool();
    if (!split::IsValidTemplate(nameTemplate)) {
        Check(nameTemplate.find_first_of("\\/:*?\"<>|") != std::string::npos,
              "only the nine characters refuse a template");
        return;
    }
    const split::BuiltTemplate built = split::BuildPathTemplate(folder, source, nameTemplate);
    std::string expectedFolder;
    if (!folder.empty()) {
        expectedFolder = folder.back() == '/' ? folder : folder + '/';
    } else {
        const std::size_t slash = source.rfind('/');
        expectedFolder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    }
    Check(built.pathTemplate.text == expectedFolder + nameTemplate, "the folder, then the template");
    const split::TrackName track =
        split::ExpandTrackName(built.pathTemplate, source, withRecord ? &record : nullptr, n);
    Check(track.path.compare(0, expectedFolder.size(), expectedFolder) == 0, "the track starts with its folder");
    const std::string name = track.path.substr(expectedFolder.size());
    Check(name.find('/') == std::string::npos, "no separator after the folder");
    Check(name.size() >= 4 && name.compare(name.size() - 4, 4, ".mp3") == 0, "the name ends in .mp3");
    Check(name != "." && name != "..", "the name is never . or ..");
    const bool tooLong = name.size() > split::MaxFileNameBytes() || track.path.size() > split::MaxPathBytes();
    Check((track.status == split::NameStatus::TooLong) == tooLong, "TooLong exactly beyond the limits");
    // The names brought in lose their control characters; only the template
    // and the source's own name can put a NUL there.
    if (nameTemplate.find('\0') == std::string::npos && source.find('\0') == std::string::npos) {
        Check(name.find('\0') == std::string::npos, "no NUL from artist or title");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    cuts::DurationList list;
    Model model;
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: {  // a typed time, cut to its first 9 characters by the edit
            const std::string text = in.ConsumeRandomLengthString(40);
            CheckParse(text);
            std::string typed = text;
            std::size_t chars = 0, cut = typed.size();
            for (std::size_t i = 0; i < typed.size(); ++i) {
                if (i == 0 || (static_cast<unsigned char>(typed[i]) & 0xC0) != 0x80) {
                    if (chars == cuts::kTypedTimeChars) {
                        cut = i;
                        break;
                    }
                    ++chars;
                }
            }
            typed.resize(cut);
            const std::optional<cuts::CutTime> time = cuts::ParseCutTime(typed);
            const std::optional<int> answer = list.AddTypedCutPoint(text);
            if (time) {
                ModelAdd(model, time->Position(), answer);
            } else {
                Check(!answer, "text that does not parse is refused");
            }
            break;
        }
        case 1: {  // a record from elsewhere (a cue sheet, the player)
            cuts::CutPoint record;
            record.timeText = in.ConsumeRandomLengthString(20);
            record.artist = in.ConsumeRandomLengthString(400);
            record.title = in.ConsumeRandomLengthString(400);
            record.position = in.ConsumeIntegral<std::int32_t>();
            CheckParse(record.timeText);
            const std::optional<cuts::CutTime> time = cuts::ParseCutTime(record.timeText);
            const std::optional<int> answer = list.AddCutPoint(record);
            if (time) {
                ModelAdd(model, time->Position(), answer);
            } else {
                Check(!answer, "a record that does not parse is refused");
            }
            break;
        }
        case 2: {  // select a line (or none) and remove it
            const int line = in.ConsumeIntegralInRange<int>(-1, list.Count());
            list.Select(line);
            model.selected = line >= 0 && line < list.Count() ? std::optional<int>(line) : std::nullopt;
            CheckList(list, model);
            list.RemoveCutPoint();
            if (model.selected) {
                const int s = *model.selected;
                if (!(model.positions.size() >= 2 && model.positions[static_cast<std::size_t>(s)] == 0)) {
                    model.positions.erase(model.positions.begin() + s);
                    model.selected = s < static_cast<int>(model.positions.size()) ? std::optional<int>(s)
                                                                               : std::nullopt;
                }
            }
            break;
        }
        case 3:
            list.ClearDurationList();
            model = Model{};
            break;
        case 4: {
            const int line = in.ConsumeIntegralInRange<int>(-1, list.Count());
            const std::string artist = in.ConsumeRandomLengthString(400);
            const std::string title = in.ConsumeRandomLengthString(400);
            list.SetTrackInfo(line, artist, title);
            break;
        }
        case 5: {  // the player's answer as a time text
            const std::int64_t ms = in.ConsumeIntegral<std::int64_t>();
            const std::optional<std::string> text = cuts::PlayerPositionText(ms);
            Check(text.has_value() == (ms >= -1), "a player answer from -1 on gives a text");
            if (text && ms < 1000LL * 60 * 1000) {
                const std::optional<cuts::CutTime> time = cuts::ParseCutTime(*text);
                Check(time.has_value() && cuts::FormatCutTime(*time) == *text,
                      "a player text below 1000 minutes is a time text");
                const std::int64_t below = std::max<std::int64_t>(ms, 0) / 10;
                Check(time->Position() <= below && time->Position() >= below - 1,
                      "the player text is the time cut to hundredths, or one below");
            }
            break;
        }
        case 6:
            CheckName(in);
            break;
        }
        CheckList(list, model);
    }
    return 0;
}
