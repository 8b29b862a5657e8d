#pragma once
// The format check before a join: every input is described, and an input that
// holds no Layer III frame, or whose MPEG version, sampling rate or channel
// count differs from the first input's, would make a stream that players
// cannot read through. The window asks before joining such inputs; the command
// line refuses them unless told that mixed formats are wanted.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mp3/stream_report.h"

namespace coupilo::join {

enum class FormatCheckStatus {
    Compatible,
    CannotRead,  // an input cannot be opened or read
    NoLayerIII,  // an input holds no Layer III frame
    Mismatch,    // an input's format differs from the first input's
};

struct FormatCheck {
    FormatCheckStatus status = FormatCheckStatus::Compatible;
    std::size_t input = 0;          // the first input at fault, when not Compatible
    std::vector<mp3::StreamReport> reports;  // one per input described so far
    std::string message;            // names the input and both formats; empty when Compatible
    // With `allowMixed`: the first input whose format differs from the first
    // input's, and the message that names both formats.
    std::optional<std::size_t> mixedInput;
    std::string mixedMessage;
};

// Describes the inputs in order and stops at the first one at fault; with
// `allowMixed` a format that differs is noted and the check goes on (an input
// with no Layer III frame is still at fault).
FormatCheck CheckJoinFormats(const std::vector<std::filesystem::path>& inputs, bool allowMixed = false);

// "MPEG-1 Layer III, 44100 Hz, stéréo" of a described stream's first audio frame.
std::string FormatText(const mp3::StreamReport& report);

}  // namespace coupilo::join
