/*
 * Gathers what can be told of one MP3 file and renders it as a JSON object or as aligned French
 * lines. GatherProbeFacts first asks the split's check for its verdict, then opens the file again
 * to describe its stream, from the frame the check found if there was one. The two renderers only
 * read the resulting ProbeFacts, and both test `described` before anything else. A described file
 * may still lack a Layer III format, so the values taken from a frame header depend on HasFormat
 * as well.
 */
#include "cli/probe_report.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/file.h"
#include "app/output_file.h"
#include "app/path_text.h"
#include "app/property_list.h"
#include "cli/json_text.h"
#include "cli/run_report.h"
#include "split/split_messages.h"

namespace coupilo::cli {
namespace {

constexpr char kCannotOpen[] = "Le fichier ne peut pas être ouvert : %s .";
constexpr char kCannotRead[] = "Le fichier ne peut pas être lu : %s .";

// Puts the path in place of the first "%s". The text must contain one: otherwise find gives npos
// and replace throws. As this is a plain replacement and not printf, a percent sign in the path
// stays as it is.
std::string WithPath(const char* text, const std::string& path) {
    std::string message = text;
    message.replace(message.find("%s"), 2, path);
    return message;
}

// Narrower than `described`: a file whose frames are of another layer is described too, but has no
// Layer III header to take values from.
bool HasFormat(const ProbeFacts& facts) {
    return facts.stream.status == mp3::StreamReportStatus::Described;
}

// The mode is in bits 6 and 7 of the header word, and the mask keeps the index within the four
// names. A low byte of 0x64 gives 0x64 >> 6 = 1, so "stéréo jointe".
const char* FrenchChannelMode(mp3::FrameHeader w) {
    static constexpr const char* kNames[] = {"stéréo", "stéréo jointe", "double canal", "mono"};
    return kNames[(w >> 6) & 3];
}

}  // namespace

ProbeFacts GatherProbeFacts(const std::string& path) {
    ProbeFacts facts;
    facts.path = path;
    // The list serves the check alone and is destroyed before the first return below, so the early
    // exits have nothing to release.
    app::PropertyList* list = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    // What the tool's split takes, variable rates included.
    facts.source = mp3::CheckSource(app::TextPath(path), list, /*acceptVariableBitRate=*/true);
    app::DestroyPropertyList(list);
    // The analysis takes a free-format stream (the window shows its rate, 0),
    // but the split refuses it: probe says what the split does.
    if (facts.source.accepted && facts.source.facts.bitRateIndex <= 0) {
        // Only the verdict and its message change. The outcome stays as the check set it, so a
        // stream that was found is still described from its first frame.
        const split::SplitMessage refusal = split::SplitMessageFor(split::SplitMessageId::FreeFormat);
        facts.source.accepted = false;
        facts.source.message = mp3::UserMessage{refusal.text, refusal.icon};
    }
    // Done whatever the verdict was, because a refused file can still be described. On failure
    // `described` keeps its default, false, and `error` carries the reason.
    std::optional<app::File> file = app::File::OpenForReading(app::TextPath(path));
    if (!file) {
        // With the system's reason: a missing file, a folder, a FIFO...
        facts.error = WithPath(kCannotOpen, path + " (" + app::LastSystemError().message() + ")");
        return facts;
    }
    // A source the split accepts is described from where the split starts.
    facts.stream = mp3::DescribeStream(
        *file, true,
        facts.source.outcome == mp3::AnalysisOutcome::Found
            ? std::optional<std::uint64_t>(facts.source.facts.firstFrameOffset)
            : std::nullopt);
    file->Close();  // only read from
    // A return from this switch leaves `described` false with `error` filled in; a break goes on
    // to a described file.
    switch (facts.stream.status) {
    case mp3::StreamReportStatus::ReadError:
        facts.error = WithPath(kCannotRead, path);
        return facts;
    case mp3::StreamReportStatus::NoLayerIII:
        // A file with no frame at all is an error; one with frames of another
        // layer is still described, as split refuses it.
        if (facts.source.outcome == mp3::AnalysisOutcome::NoFrameFound) {
            // The check's own message comes first. If it is empty, the cannot-open text is used
            // without a system reason, since the opening itself succeeded.
            facts.error = facts.source.message.text.empty() ? WithPath(kCannotOpen, path)
                                                            : facts.source.message.text;
            return facts;
        }
        break;
    case mp3::StreamReportStatus::Described:
        break;
    }
    // This means that there is something to report, not that the split takes the file:
    // `source.accepted` says that separately.
    facts.described = true;
    return facts;
}

// A described file gives the same top-level keys every time: what is missing becomes null and is
// not left out, so a reader can rely on each key. A file that is not described gives the short
// refusal object instead.
std::string ProbeJson(const ProbeFacts& facts) {
    if (!facts.described) {
        return JsonObject()
            .Add("outcome", JsonString("refused"))
            .Add("message", JsonString(facts.error))
            .Add("file", JsonString(facts.path))
            .Add("error", JsonString(facts.error))  // the field of earlier reports
            .Text();
    }
    const mp3::StreamReport& s = facts.stream;
    const mp3::FrameHeader w = s.audioHeader;
    const bool format = HasFormat(facts);
    // Gives finished JSON text: null without a format, otherwise the value. Strings pass through
    // unchanged, so they must already be quoted by JsonString or be a bare number, as from
    // JsonSeconds.
    const auto orNull = [format](auto value) -> std::string {
        if (!format) {
            return kJsonNull;
        }
        // The choice has to be made at compile time, because std::to_string has no overload for a
        // std::string and the other branch would not compile.
        if constexpr (std::is_same_v<decltype(value), std::string>) {
            return value;
        } else {
            return std::to_string(value);
        }
    };
    JsonObject object;
    // Arguments are evaluated before orNull looks at the format, so the header functions also run
    // on `w` when there is none and their results are dropped; the version name alone is not asked
    // for then. The size and the frame count are added without orNull and stay numbers in either
    // case.
    object.Add("path", JsonString(facts.path))
        .Add("size_bytes", s.sizeBytes)
        .Add("mpeg_version", orNull(JsonString(format ? mp3::MpegVersionNameOf(w) : "")))
        .Add("layer", orNull(3))
        .Add("sample_rate_hz", orNull(mp3::SamplingRateHzOf(w)))
        .Add("channels", orNull(mp3::ChannelCountOf(w)))
        .Add("channel_mode", orNull(JsonString(mp3::ChannelModeNameOf(w))))
        .Add("bit_rate_kbps", orNull(mp3::BitRateKbpsOf(w)))
        .Add("bitrate_index", orNull(mp3::BitRateIndexOf(w)))
        .Add("first_frame_offset", orNull(s.firstFrameOffset))
        .Add("audio_start_offset", orNull(s.audioStartOffset))
        .Add("audio_end_offset", orNull(s.audioEndOffset))
        .Add("frames", s.frames)
        .Add("duration_s", orNull(JsonSeconds(mp3::DurationHundredths(s))));
    if (s.headerFrame) {
        // A count the header frame does not carry becomes null, which keeps it apart from a count
        // of 0.
        const auto count = [](const std::optional<std::uint32_t>& n) {
            return n ? std::to_string(*n) : std::string(kJsonNull);
        };
        object.Add("info_frame", JsonObject()
                                     .Add("kind", JsonString(s.headerFrame->kind))
                                     .Add("frames", count(s.headerFrame->frames))
                                     .Add("bytes", count(s.headerFrame->bytes))
                                     .Add("encoder", s.headerFrame->encoder.empty()
                                                         ? std::string(kJsonNull)
                                                         : JsonString(s.headerFrame->encoder))
                                     .Text());
    } else {
        object.Add("info_frame", std::string(kJsonNull));
    }
    if (s.id3v1) {
        const mp3::Id3v1Fields& t = *s.id3v1;
        // The tag's text is handled as Latin-1, hence JsonLatin1String here where the path and the
        // messages use JsonString.
        object.Add("id3v1", JsonObject()
                                .Add("title", JsonLatin1String(t.title))
                                .Add("artist", JsonLatin1String(t.artist))
                                .Add("album", JsonLatin1String(t.album))
                                .Add("year", JsonLatin1String(t.year))
                                .Add("comment", JsonLatin1String(t.comment))
                                .Add("track", t.track ? std::to_string(*t.track) : std::string(kJsonNull))
                                .Text());
    } else {
        object.Add("id3v1", std::string(kJsonNull));
    }
    // `refusal` and `outcome` both follow `accepted`. A described file that the split refuses thus
    // has the outcome "refused" along with all its facts, unlike the short object above.
    object.Add("id3v2_bytes", s.id3v2Bytes)
        .Add("accepted", facts.source.accepted)
        .Add("refusal", facts.source.accepted ? std::string(kJsonNull)
                                              : JsonString(facts.source.message.text))
        .Add("outcome", JsonString(facts.source.accepted ? "completed" : "refused"));
    return object.Text();
}

// The lines are collected as pairs first, because the widest label must be known before the first
// line can be padded.
std::string ProbeLines(const ProbeFacts& facts) {
    if (!facts.described) {
        return facts.error + "\n";
    }
    const mp3::StreamReport& s = facts.stream;
    const mp3::FrameHeader w = s.audioHeader;
    const bool format = HasFormat(facts);
    const std::string unknown = "inconnu (aucune trame Layer III)";
    std::vector<std::pair<std::string, std::string>> lines;
    const auto line = [&lines](std::string label, std::string value) {
        lines.emplace_back(std::move(label), std::move(value));
    };
    line("Fichier", facts.path);
    line("Taille", std::to_string(s.sizeBytes) + " octets");
    if (format) {
        line("Version MPEG", mp3::MpegVersionNameOf(w));
        line("Couche", "III");
        line("Fréquence", std::to_string(mp3::SamplingRateHzOf(w)) + " Hz");
        line("Canaux", std::to_string(mp3::ChannelCountOf(w)) + " (" + FrenchChannelMode(w) + ")");
        line("Débit", std::to_string(mp3::BitRateKbpsOf(w)) + " kbps (indice " +
                          std::to_string(mp3::BitRateIndexOf(w)) + ")");
        line("Première trame", std::to_string(s.firstFrameOffset));
        line("Début de l'audio", std::to_string(s.audioStartOffset));
        line("Fin de l'audio", std::to_string(s.audioEndOffset));
        line("Trames", std::to_string(s.frames));
        const std::int64_t duration = mp3::DurationHundredths(s);
        line("Durée", JsonSeconds(duration) + " s (" + TimeColumn(duration) + ")");
    } else {
        line("Format", unknown);
    }
    if (s.headerFrame) {
        // Starts from the kind and adds just the parts that are present, so a frame with no counts
        // and no encoder shows its kind alone.
        std::string text = s.headerFrame->kind;
        if (s.headerFrame->frames) {
            text += ", " + std::to_string(*s.headerFrame->frames) + " trames";
        }
        if (s.headerFrame->bytes) {
            text += ", " + std::to_string(*s.headerFrame->bytes) + " octets";
        }
        if (!s.headerFrame->encoder.empty()) {
            text += ", " + s.headerFrame->encoder;
        }
        line("Trame d'en-tête", text);
    } else {
        line("Trame d'en-tête", "aucune");
    }
    if (s.id3v1) {
        const mp3::Id3v1Fields& t = *s.id3v1;
        // Title, artist, album and year are shown even when empty, which keeps their places; the
        // track and the comment are added only if there is one.
        std::string text = "« " + Latin1ToUtf8(t.title) + " », « " + Latin1ToUtf8(t.artist) +
                           " », « " + Latin1ToUtf8(t.album) + " », " + Latin1ToUtf8(t.year);
        if (t.track) {
            text += ", piste " + std::to_string(*t.track);
        }
        if (!t.comment.empty()) {
            text += ", « " + Latin1ToUtf8(t.comment) + " »";
        }
        line("ID3v1", text);
    } else {
        line("ID3v1", "aucune");
    }
    line("ID3v2", std::to_string(s.id3v2Bytes) + " octets");
    line("Découpable", facts.source.accepted ? "oui" : "non : " + facts.source.message.text);

    // Measured in characters, not bytes, as the labels have accents. With a format the widest is
    // "Début de l'audio", 16 characters, so "Taille" gets 10 blanks. The width is the maximum over
    // these same labels, so the unsigned subtraction below cannot wrap.
    std::size_t width = 0;
    for (const auto& [label, value] : lines) {
        width = std::max(width, DisplayWidth(label));
    }
    std::string text;
    for (const auto& [label, value] : lines) {
        text += label + std::string(width - DisplayWidth(label), ' ') + " : " + value + "\n";
    }
    return text;
}

}  // namespace coupilo::cli
