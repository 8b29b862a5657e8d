/*
 * Turns one English parser report into a single French line: who speaks, the translated body, and
 * a closing pointer to --help. UsageErrorText builds both ends and asks Body for the middle, which
 * tries the known report forms in turn and returns at the first that fits. The order of those
 * tests matters, since several forms share words or separators. A report of unknown form is quoted
 * whole, so its wording still reaches the user.
 */
#include "cli/usage_text.h"

namespace coupilo::cli {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the unsigned subtraction would wrap on a shorter text and
    // make substr throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string Quoted(std::string_view text) { return "« " + std::string(text) + " »"; }

// "A excludes B", "A: x y", ... split at the first `separator`.
bool SplitAt(std::string_view text, std::string_view separator, std::string_view& before,
             std::string_view& after) {
    const std::size_t at = text.find(separator);
    // On failure both outputs keep what they held, so a caller may use them only after a true
    // answer.
    if (at == std::string_view::npos) {
        return false;
    }
    before = text.substr(0, at);
    after = text.substr(at + separator.size());
    return true;
}

// The body of the message, without the command prefix and the pointer to --help.
std::string Body(std::string_view command, std::string_view text, std::string_view firstWord) {
    std::string_view a;
    std::string_view b;
    // This must precede the " is required" test, which would also match and take "A subcommand"
    // for an option name.
    if (text == "A subcommand is required") {
        if (!firstWord.empty() && firstWord.front() != '-') {
            return Quoted(firstWord) + " n'est pas une commande : probe, split, join ou cue";
        }
        return "il faut une commande : probe, split, join ou cue";
    }
    if (EndsWith(text, " is required")) {
        const std::string_view name = text.substr(0, text.size() - 12);
        if (command == "join" && (name == "--output" || name == "INPUT")) {
            return "il faut -o DESTINATION et au moins deux fichiers";
        }
        return "il faut " + std::string(name);
    }
    for (const std::string_view lead :
         {"The following argument was not expected: ", "The following arguments were not expected: "}) {
        if (StartsWith(text, lead)) {
            const std::string_view words = text.substr(lead.size());
            if (!words.empty() && words.front() == '-') {
                return "option inconnue " + Quoted(words);
            }
            return "argument en trop " + Quoted(words);
        }
    }
    if (SplitAt(text, " excludes ", a, b)) {
        return std::string(a) + " et " + std::string(b) + " ne vont pas ensemble";
    }
    if (SplitAt(text, ": ", a, b)) {
        std::string_view value;
        std::string_view range;
        // With "--n: Value 500 not in range 1 to 99", value is "500" and range "1 to 99", giving
        // "--n : « 500 » n'est pas un nombre entier de 1 à 99". A range without " to " falls
        // through to the general "Value " case below.
        if (StartsWith(b, "Value ") && SplitAt(b.substr(6), " not in range ", value, range)) {
            std::string_view low;
            std::string_view high;
            if (SplitAt(range, " to ", low, high)) {
                return std::string(a) + " : " + Quoted(value) + " n'est pas un nombre entier de " +
                       std::string(low) + " à " + std::string(high);
            }
        }
        if (StartsWith(b, "At Most ")) {
            return std::string(a) + " ne se donne qu'une fois";
        }
        if (EndsWith(b, " missing")) {
            return std::string(a) + " attend une valeur";
        }
        if (StartsWith(b, "Value ")) {
            return std::string(a) + " : valeur refusée (" + std::string(b) + ")";
        }
    }
    if (StartsWith(text, "Could not convert: ") && SplitAt(text.substr(19), " = ", a, b)) {
        return std::string(a) + " : " + Quoted(b) + " n'est pas une valeur valable";
    }
    // The outputs are passed in reverse because this form names the value before the option.
    if (StartsWith(text, "The value ") && SplitAt(text.substr(10), " is not an allowed value for ", b, a)) {
        return std::string(a) + " : " + Quoted(b) + " n'est pas une valeur valable";
    }
    return "arguments invalides (" + std::string(text) + ")";
}

}  // namespace

std::string UsageErrorText(std::string_view command, std::string_view parserText,
                           std::string_view firstWord) {
    const std::string who = command.empty() ? std::string(kToolName) : std::string(command);
    std::string help = std::string(kToolName);
    if (!command.empty()) {
        help += " " + std::string(command);
    }
    return who + " : " + Body(command, parserText, firstWord) + " ; voir " + help + " --help .";
}

}  // namespace coupilo::cli
