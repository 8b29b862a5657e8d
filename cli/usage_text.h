#pragma once
// The French texts of the argument parser's refusals. The parser reports in
// English ("--output is required"); a script's user reads one voice, so each
// report is recognised by its form and said again in French, naming the word
// at fault and pointing to the command's --help.
#include <string>
#include <string_view>

namespace coupilo::cli {

inline constexpr char kToolName[] = "mp3coupilo-cli";

// `command` is the command the arguments reached ("split"), empty before one;
// `parserText` is the parser's own report; `firstWord` is the first argument
// when no command was recognised (to name an unknown command), else empty.
std::string UsageErrorText(std::string_view command, std::string_view parserText,
                           std::string_view firstWord = {});

}  // namespace coupilo::cli
