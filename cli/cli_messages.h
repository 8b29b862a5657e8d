#pragma once
// The texts of mp3coupilo-cli itself, beside those of the engine: one table, read
// by every command that says something of its own.
#include <string>

namespace coupilo::cli {

enum class CliMessageId {
    CannotOpen,
    NoCutPoint,       // split with no --at, --parts, --cue, --at-silences or --trim
    EqualNeedsLength, // --equal with no time above zero
    PartsTooShort,    // --parts N for audio shorter than N hundredths
    CutsBeyondEnd,    // a warning: "%s" the audio's duration, "%t" the times
    CutsBeyondEndStrict,
    CutsNotFound,
    CutsNotFoundStrict,
    ForceHint,        // after a refusal to replace a file
    NoDecoder,        // silences, --at-silences or --adjust in a build without a decoder
    NoTagWriter,      // split --tag in a build without TagLib
    NoSilenceFound,   // split --at-silences that found nothing to cut at
    MixedHint,        // after a join refused for inputs of different formats
    MixedFormats,     // join --mixed of such inputs: "%s" the first difference
    JsonNeedsFile,    // join --json with -o -: the joined stream is on stdout
    NoDecoderLevels,  // levels in a build without a decoder
    LevelsNoAudio,    // levels of a file the decoder finds no audio in; "%s" its words
    LevelsReadFailed, // levels whose decoding failed part way; "%s" the decoder's words
    LevelsStopped,    // levels stopped by Ctrl-C
};
// The text with `subject` (a path or a time) in place of its "%s".
std::string CliMessage(CliMessageId id, const std::string& subject);

}  // namespace coupilo::cli
