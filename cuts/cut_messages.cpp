/*
 * Pairs each outcome of the silence search with its French wording and message icon, and hands the
 * pair out by id from a table built at compile time.
 */
#include "cuts/cut_messages.h"

#include "app/text_table.h"

namespace coupilo::cuts {

namespace {

struct Row {
    CutMessageId id;
    const char* text;
    app::MessageIcon icon;
};

constexpr Row kMessages[] = {
    {CutMessageId::SilenceCannotRead, "Le fichier source ne peut pas être lu .", app::MessageIcon::Warning},
    {CutMessageId::SilenceNoAudio,
     "Le décodeur ne trouve aucun son dans ce fichier : il n'y a pas de silence à chercher .%s",
     app::MessageIcon::Warning},
    {CutMessageId::SilenceReadFailed,
     "La recherche des silences a échoué pendant la lecture du fichier .%s", app::MessageIcon::Warning},
    {CutMessageId::SilenceStopped, "La recherche des silences a été annulée.", app::MessageIcon::Warning},
    {CutMessageId::SilenceNoneFound,
     "Aucun silence assez long n'a été trouvé : la liste des durées reste telle quelle .",
     app::MessageIcon::Information},
    {CutMessageId::SilenceReplaceList,
     "La recherche a trouvé %d point(s) de coupe. Remplacer la liste des durées par ces points ?",
     app::MessageIcon::None},
};
// Lookup goes through the row order, so a new id needs its row at the same place here; one added
// at the end also replaces SilenceReplaceList in this check.
static_assert(app::RowsFollowIds(kMessages, CutMessageId::SilenceReplaceList));

}  // namespace

CutMessage CutMessageFor(CutMessageId id) {
    // Any "%s" or "%d" is still in the copied text, so the caller fills it in.
    const Row& row = app::RowOf(kMessages, id);
    return {row.text, row.icon};
}

}  // namespace coupilo::cuts
