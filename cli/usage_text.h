#pragma once
// The French texts of the argument parser's refusals. The parser reports in
// English ("--output is required"); a script's user reads one voice, so each
// report is recognised by its form and said again in French, naming the word
// at fault and pointing to the command's --help.
#include <string>
#include <string_view>

namespace coupilo::cli {

inline constexpr char kToolName[] = "mp3coupilo-cli";

// What this build can do: the silence search and the levels decode with
// libmpg123, the track tags are written with TagLib.
inline constexpr bool kBuiltWithDecoder = COUPILO_HAS_DECODER != 0;
inline constexpr bool kBuiltWithTags = COUPILO_HAS_TAGLIB != 0;

// The --help text of a command or option: as it is when `built`, else marked as
// absent. The option itself stays, so a script's arguments still parse and the
// run says why it refuses.
inline std::string InThisBuild(std::string description, bool built) {
    return built ? description : description + " (absent de cette version)";
}

// `command` is the command the arguments reached ("split"), empty before one;
// `parserText` is the parser's own report; `firstWord` is the first argument
// when no command was recognised (to name an unknown command), else empty.
std::string UsageErrorText(std::string_view command, std::string_view parserText,
                           std::string_view firstWord = {});

}  // namespace coupilo::cli
