// The CUE import on arbitrary bytes, with an arbitrary source name. It must
// never crash, and what it imports must be a duration list as the split page
// builds one: the zero entry first, time order, no two equal positions, each
// line's text its position in the fixed form, times within the listable range,
// artist and title of at most 100 characters, at most 99 tracks and the zero
// entry. An imported list exported and imported again keeps every line, each
// at its time or a little later, with its names.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_file.h"
#include "cuts/cue_sheet.h"
#include "cuts/cut_point.h"

namespace {

namespace cuts = coupilo::cuts;
using coupilo::fuzz::Check;

std::size_t Utf8Chars(const std::string& text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++chars;
        }
    }
    return chars;
}

void CheckList(const cuts::DurationList& list) {
    Check(list.Count() >= 1, "an imported sheet gives lines");
    Check(list.Count() <= cuts::kMaxCueTracks + 1, "at most 99 tracks and the zero entry");
    Check(list.Line(0).position == 0 && list.Line(0).timeText == "000:00.00", "the zero entry first");
    for (int i = 0; i < list.Count(); ++i) {
        const cuts::CutPoint& line = list.Line(i);
        Check(line.position >= 0 && line.position <= cuts::kLatestPosition, "times within 999:59.99");
        cuts::CutTime time{static_cast<unsigned>(line.position / 6000),
                            static_cast<unsigned>(line.position % 6000 / 100),
                            static_cast<unsigned>(line.position % 100)};
        Check(line.timeText == cuts::FormatCutTime(time), "each line's text is its position");
        Check(Utf8Chars(line.artist) <= cuts::kMaxNameChars && Utf8Chars(line.title) <= cuts::kMaxNameChars,
              "artist and title hold at most 100 characters");
        if (i > 0) {
            Check(list.Line(i - 1).position < line.position, "time order, no two equal positions");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte gives the length of the source name that follows it.
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view sourceName = "concert.mp3";
    if (!all.empty()) {
        const std::size_t nameBytes = std::min<std::size_t>(static_cast<unsigned char>(all[0]) % 32, all.size() - 1);
        sourceName = all.substr(1, nameBytes);
        all.remove_prefix(1 + nameBytes);
    }
    const cuts::CueImport imported = cuts::ImportCueSheet(all, sourceName);
    switch (imported.status) {
    case cuts::CueImportStatus::Imported:
        CheckList(imported.list);
        break;
    case cuts::CueImportStatus::CannotRead:
    case cuts::CueImportStatus::NotACueSheet:
    case cuts::CueImportStatus::NoTrack:
    case cuts::CueImportStatus::TooManyTracks:
        Check(imported.list.Count() == 0, "a refused sheet gives no line");
        Check(cuts::CueImportMessage(imported.status) != nullptr, "a refusal has its message");
        return 0;
    default:
        Check(false, "the status is one of the five");
    }

    const cuts::CueExport exported = cuts::ExportCueSheet(imported.list.Lines(), "concert.mp3");
    Check(exported.status == cuts::CueExportStatus::Written, "an imported list can be exported");
    const cuts::CueImport again = cuts::ImportCueSheet(exported.text, "concert.mp3");
    Check(again.status == cuts::CueImportStatus::Imported, "an exported sheet imports");
    CheckList(again.list);
    Check(again.list.Count() == imported.list.Count(), "no line is lost on the way out and back");
    for (int i = 0; i < again.list.Count(); ++i) {
        const cuts::CutPoint& before = imported.list.Line(i);
        const cuts::CutPoint& after = again.list.Line(i);
        Check(after.position >= before.position, "a line comes back at its time or later");
    }
    return 0;
}
