// The parser's English refusals said again in French, form by form.
#include "cli/usage_text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace coupilo::cli {
namespace {

// Gives UsageErrorText a command, the parser's English message and the first word typed, and
// compares the French sentence it returns. The table holds the known message forms, plus one
// unknown text that must still give a usable refusal. Because whole sentences are compared, a
// change of spacing or punctuation in the wording fails here too.
struct UsageCase {
    // Empty when no command was recognised; the sentence and its help hint then name the program
    // alone, instead of "split : ..." and "mp3coupilo-cli split --help".
    const char* command;
    const char* parserText;
    // Tells a mistyped command from a missing one: "scier" is quoted as not being a command, while
    // "--bogus", which starts with a dash, gets the same sentence as no word at all.
    const char* firstWord;
    const char* french;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.parserText; }

class UsageText : public ::testing::TestWithParam<UsageCase> {};

// The command and the first word travel beside the parser's text because the English message alone
// does not settle the French one.
TEST_P(UsageText, NamesTheWordAtFaultAndPointsToHelp) {
    const UsageCase& c = GetParam();
    EXPECT_EQ(UsageErrorText(c.command, c.parserText, c.firstWord), c.french);
}

// The same "--output is required" reads differently by command: join asks for a destination and at
// least two files, cue for --output. A text of no known form, such as "Something new", is kept in
// parentheses so that its content is not lost.
INSTANTIATE_TEST_SUITE_P(
    UsageText, UsageText,
    ::testing::Values(
        UsageCase{"", "A subcommand is required", "",
                  "mp3coupilo-cli : il faut une commande : probe, split, join ou cue ; voir "
                  "mp3coupilo-cli --help ."},
        UsageCase{"", "A subcommand is required", "scier",
                  "mp3coupilo-cli : « scier » n'est pas une commande : probe, split, join ou cue ; "
                  "voir mp3coupilo-cli --help ."},
        UsageCase{"", "A subcommand is required", "--bogus",
                  "mp3coupilo-cli : il faut une commande : probe, split, join ou cue ; voir "
                  "mp3coupilo-cli --help ."},
        UsageCase{"join", "--output is required", "",
                  "join : il faut -o DESTINATION et au moins deux fichiers ; voir mp3coupilo-cli "
                  "join --help ."},
        UsageCase{"cue", "--output is required", "",
                  "cue : il faut --output ; voir mp3coupilo-cli cue --help ."},
        UsageCase{"split", "SOURCE is required", "",
                  "split : il faut SOURCE ; voir mp3coupilo-cli split --help ."},
        UsageCase{"split", "The following argument was not expected: --bogus", "",
                  "split : option inconnue « --bogus » ; voir mp3coupilo-cli split --help ."},
        UsageCase{"probe", "The following arguments were not expected: b c", "",
                  "probe : argument en trop « b c » ; voir mp3coupilo-cli probe --help ."},
        UsageCase{"split", "--at: 1 required TEMPS missing", "",
                  "split : --at attend une valeur ; voir mp3coupilo-cli split --help ."},
        UsageCase{"split", "--parts: Value abc not in range 1 to 999", "",
                  "split : --parts : « abc » n'est pas un nombre entier de 1 à 999 ; voir "
                  "mp3coupilo-cli split --help ."},
        UsageCase{"split", "--parts excludes --equal", "",
                  "split : --parts et --equal ne vont pas ensemble ; voir mp3coupilo-cli split "
                  "--help ."},
        UsageCase{"split", "--parts: At Most 1 required but received 2", "",
                  "split : --parts ne se donne qu'une fois ; voir mp3coupilo-cli split --help ."},
        UsageCase{"split", "Could not convert: --digits = x", "",
                  "split : --digits : « x » n'est pas une valeur valable ; voir mp3coupilo-cli "
                  "split --help ."},
        UsageCase{"split", "Something new", "",
                  "split : arguments invalides (Something new) ; voir mp3coupilo-cli split --help "
                  "."}));

}  // namespace
}  // namespace coupilo::cli
