#pragma once
// Header searches over an open file, bounded by where its audio ends (the start
// of its ID3v1 trailer, or its size). Both runs cut and join on them.
#include <cstdint>
#include <optional>

#include "app/file.h"

namespace coupilo::mp3 {

enum class SearchOutcome { Found, EndOfAudio, ReadError };

struct HeaderSearch {
    SearchOutcome outcome = SearchOutcome::EndOfAudio;
    std::uint64_t offsetBytes = 0;  // the header when Found, else the audio end
};

// The first position at or after `fromBytes` whose four bytes pass IsFrameHeader
// with bit-rate index `bitRateIndex`. Scan windows of up to 1004 bytes start
// 1000 bytes apart; a window examines its positions i < 1000 with i + 4 within
// the bytes it read, so a header across two windows is found in the second.
// Reads only the windows it needs and nothing at or after `audioEndBytes`; a
// window cut short by the end of the file counts as a read error.
HeaderSearch FindNextHeader(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                            int bitRateIndex);

enum class NextHeaderRule {
    SameBitRate,  // the frame after must carry the header frame's bit-rate index
    AnyBitRate,   // any Layer III header will do (a variable-rate stream)
};

// Where the audio begins when a Xing or Info header frame (no audio, only the
// whole stream's frame count) may stand at `frameOffsetBytes`: just after that
// frame, whose length its header gives, when a header of the rule stands there;
// else at the next header with the frame's own bit-rate index found from its
// offset + 4; else, and for any other frame, `frameOffsetBytes` itself. A
// free-format frame has no length and is never stepped over. Empty on a read
// error.
std::optional<std::uint64_t> SkipHeaderFrame(app::File& file, std::uint64_t frameOffsetBytes,
                                             std::uint64_t audioEndBytes, NextHeaderRule rule);

}  // namespace coupilo::mp3
