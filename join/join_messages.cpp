/*
 * Turns a message id or an input's number into the French text that a join shows. Wording and icon
 * come from one constant table, looked up by id; the path goes into a copy of the text, so the
 * table never changes. The status text is built apart from the table, and nothing is kept from one
 * call to the next.
 */
#include "join/join_messages.h"

#include <cstdio>

#include "app/text_table.h"

namespace coupilo::join {

namespace {

struct Row {
    JoinMessageId id;
    const char* text;
    app::MessageIcon icon;
};

// The blank before the final point is the house style of these messages.
constexpr Row kMessages[] = {
    {JoinMessageId::Completed, "Pistes ont été correctement jointes .",
     app::MessageIcon::Information},
    {JoinMessageId::FieldsMissing,
     "Sélectionnez un fichier de destination et mettez dans la liste deux (ou +) morceaux à "
     "joindre .",
     app::MessageIcon::Warning},
    {JoinMessageId::DestinationIsInput,
     "Le fichier de destination est aussi un des morceaux à joindre : %s .  Choisissez un "
     "autre fichier de destination .",
     app::MessageIcon::Warning},
    {JoinMessageId::DestinationNotCreated,
     "Le fichier de destination ne peut pas être créé : %s .", app::MessageIcon::Warning},
    {JoinMessageId::InputNotOpened,
     "Le morceau suivant ne peut pas être ouvert : %s .  Le fichier de destination n'a pas été "
     "modifié .",
     app::MessageIcon::Warning},
    {JoinMessageId::InputCopyFailed,
     "Il y a eu une erreur pendant la copie du morceau %s .  Le fichier de destination n'a pas "
     "été modifié .",
     app::MessageIcon::Warning},
    {JoinMessageId::DestinationNotWritten,
     "Il y a eu une erreur pendant l'écriture du fichier de destination %s .",
     app::MessageIcon::Warning},
    {JoinMessageId::Stopped, "La jonction des pistes a été annulée : rien n'a été écrit .",
     app::MessageIcon::Warning},
    {JoinMessageId::InputNotReadable, "Le morceau ne peut pas être lu : %s .",
     app::MessageIcon::Warning},
    {JoinMessageId::InputNotMp3, "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : %s .",
     app::MessageIcon::Warning},
    {JoinMessageId::FormatMismatch,
     "Le morceau %s n'a pas le format du premier, %p : %f au lieu de %g .",
     app::MessageIcon::Warning},
    {JoinMessageId::DestinationExists,
     "Le fichier de destination existe déjà et n'est pas remplacé : %s .",
     app::MessageIcon::Warning},
};
// The id named here must be the last of the enum: one added after it needs its row at the end of
// the table and its name on this line.
static_assert(app::RowsFollowIds(kMessages, JoinMessageId::DestinationExists));

}  // namespace

JoinMessage JoinMessageFor(JoinMessageId id, const std::string& path) {
    const Row& row = app::RowOf(kMessages, id);
    std::string text = row.text;
    // Replaced by hand, not formatted: a path may hold '%'.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        // Only the first "%s" is replaced: with a.mp3, "créé : %s ." becomes "créé : a.mp3 .".
        // FormatMismatch comes back with its %p, %f and %g still in it, and a text without "%s"
        // ignores the path.
        text.replace(at, 2, path);
    }
    return {text, row.icon};
}

std::string JoinStatusText(int inputNumber) {
    char text[40];
    // Three digits are the least, not the most: 7 gives [007] and 1234 gives [1234]. The longest
    // int takes 11 characters, so the text needs 33 bytes with its final zero and fits the buffer.
    std::snprintf(text, sizeof text, " Etat : Joindre... [%03d]", inputNumber);
    return text;
}

}  // namespace coupilo::join
