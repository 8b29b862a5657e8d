/*
 * Turns a message id into the French text shown to the user. The texts sit in one constant table
 * that is indexed by the id's numeric value, and a compile-time check keeps rows and enumeration
 * in step. The lookup copies the row's text and fills in its "%s"; a "%t" is left in place for the
 * caller to replace.
 */
#include "cli/cli_messages.h"

#include <string>

#include "app/text_table.h"

namespace coupilo::cli {

namespace {

// The id plays no part in the lookup at run time; it lets the compile-time check compare each row
// with its position.
struct Row {
    CliMessageId id;
    const char* text;
};

constexpr Row kMessages[] = {
    {CliMessageId::CannotOpen, "Le fichier ne peut pas être ouvert : %s ."},
    {CliMessageId::NoCutPoint,
     "split : il faut au moins un point de coupe : --at, --parts, --cue, --at-silences ou --trim"},
    {CliMessageId::EqualNeedsLength, "split : --equal demande un --at non nul, la longueur des pistes"},
    {CliMessageId::PartsTooShort,
     "split : --parts %s : l'audio est trop court pour autant de pistes d'un centième au moins ."},
    {CliMessageId::CutsBeyondEnd,
     "split : avertissement : points de coupe à ou au-delà de la fin de l'audio (%s) : %t ; ils "
     "ne donnent aucune piste ."},
    {CliMessageId::CutsBeyondEndStrict,
     "split : points de coupe à ou au-delà de la fin de l'audio (%s) : %t ; rien n'est écrit "
     "(--strict) ."},
    {CliMessageId::CutsNotFound,
     "split : avertissement : points de coupe après un changement du flux (débit ou format) : "
     "%t ; aucune trame du flux n'y est trouvée, la piste d'avant va jusqu'à la fin et ils ne donnent "
     "aucune piste ."},
    {CliMessageId::CutsNotFoundStrict,
     "split : points de coupe après un changement du flux (débit ou format) : %t ; aucune "
     "trame du flux n'y est trouvée : rien n'est écrit (--strict) ."},
    {CliMessageId::ForceHint, "Rien n'a été écrit.  Ajoutez --force (-f) pour remplacer les "
                              "fichiers existants ."},
    {CliMessageId::NoDecoder,
     "%s : cette version de mp3coupilo-cli ne décode pas l'audio (construite sans libmpg123) : "
     "la recherche des silences n'y est pas ."},
    {CliMessageId::NoTagWriter,
     "%s : cette version de mp3coupilo-cli n'écrit pas d'étiquettes (construite sans TagLib) ."},
    {CliMessageId::NoSilenceFound,
     "split --at-silences : aucun silence assez long n'a été trouvé, et aucun autre point de "
     "coupe n'est donné : rien n'est écrit ."},
    {CliMessageId::MixedHint,
     "Rien n'a été écrit.  Ajoutez --mixed pour joindre quand même des formats différents ."},
    {CliMessageId::MixedFormats,
     "join : avertissement : le fichier joint mêle des formats (--mixed) : %s"},
    {CliMessageId::JsonNeedsFile,
     "join : --json demande un fichier joint : avec -o - la sortie standard est le flux joint"},
    {CliMessageId::NoDecoderLevels,
     "levels : cette version de mp3coupilo-cli ne décode pas l'audio (construite sans libmpg123) : "
     "la mesure des niveaux n'y est pas ."},
    {CliMessageId::LevelsNoAudio, "levels : le décodeur ne trouve aucun son dans ce fichier .%s"},
    {CliMessageId::LevelsReadFailed,
     "levels : la lecture du fichier a échoué avant la fin de l'audio ; rien n'est affiché .%s"},
    {CliMessageId::LevelsStopped, "levels : la mesure des niveaux a été arrêtée ; rien n'est affiché ."},
};
// LevelsStopped has the value 18, so the check wants 19 rows, with row 0 holding CannotOpen and so
// on. A message added at the end must also become the id named here, or the longer table no longer
// compiles.
static_assert(app::RowsFollowIds(kMessages, CliMessageId::LevelsStopped));

}  // namespace

// Only the first "%s" is replaced, in a single pass, so a "%s" inside a path stays as it is.
std::string CliMessage(CliMessageId id, const std::string& subject) {
    std::string text = app::RowOf(kMessages, id).text;
    // A text with no "%s", such as ForceHint, ignores the subject. Where "%s" follows the final
    // period, as in LevelsNoAudio, the subject must bring its own leading space.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, subject);
    }
    return text;
}

}  // namespace coupilo::cli
