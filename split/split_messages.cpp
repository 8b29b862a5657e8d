/*
 * Holds the texts a split run shows and fills in their variable parts. Fixed messages sit in one
 * table with their icons, and both SplitMessageFor overloads read it by id, the second also
 * inserting a file name. The status line and the warning about skipped tag frames are built apart
 * from the table, as they depend on numbers and lists.
 */
#include "split/split_messages.h"

#include <cstdio>

#include "app/text_table.h"

namespace coupilo::split {

namespace {

struct Row {
    SplitMessageId id;
    const char* text;
    app::MessageIcon icon;
};

// The first two end in two blanks, the empty-list text in one, the creation
// error and the completion in three, the stop in none.
constexpr Row kMessages[] = {
    {SplitMessageId::InvalidTemplate,
     "The destination name you gave contained invalid characters.  Utilisez un autre nom.  ",
     app::MessageIcon::Warning},
    {SplitMessageId::EqualNeedsCutPoint,
     "Si vous voulez découper en fichiers égaux, vous devez entrer un seule durée La Valeur "
     "'0:00.00' est un exemple inutilisable  ",
     app::MessageIcon::Warning},
    {SplitMessageId::EmptyList,
     "Avant de couper le MP3, Veillez bien à ajouter les durées dans la liste. ",
     app::MessageIcon::Warning},
    {SplitMessageId::CreationError,
     "Il y a eu une erreur pendant la création des pistes.   réessayez à nouveau   ",
     app::MessageIcon::Warning},
    {SplitMessageId::Stopped, "Création des pistes a été annulée.", app::MessageIcon::Warning},
    {SplitMessageId::Completed, "Création des pistes bien réalisées.   ",
     app::MessageIcon::Information},
    {SplitMessageId::FreeFormat, "Ce fichier est à débit libre : il ne peut pas être découpé.",
     app::MessageIcon::Warning},
    {SplitMessageId::NameTooLong,
     "Le nom de la piste est trop long pour le système de fichiers.  "
     "Utilisez un nom ou un dossier plus court.",
     app::MessageIcon::Warning},
    {SplitMessageId::DuplicateName,
     "Deux pistes auraient le même nom : %s .  Mettez %track% dans le modèle de nom, pour que "
     "chaque piste ait le sien .",
     app::MessageIcon::Warning},
    {SplitMessageId::FileExists, "Ce fichier existe déjà et n'est pas remplacé : %s .",
     app::MessageIcon::Warning},
    {SplitMessageId::NoTrackKept,
     "Aucune piste ne reste entre le début et la fin à garder : rien n'est écrit .",
     app::MessageIcon::Warning},
    {SplitMessageId::GaplessVariableBitRate,
     "Les pistes sans blanc d'un mp3 à débit variable (VBR) ne sont pas encore possibles : "
     "découpez-le sans --gapless .",
     app::MessageIcon::Warning},
};
// Checked at compile time against the last id: one added to the end of SplitMessageId needs its
// row in the table and its name here.
static_assert(app::RowsFollowIds(kMessages, SplitMessageId::GaplessVariableBitRate));

}  // namespace

// The text is returned untouched, so DuplicateName and FileExists still show their "%s"; they
// belong with the overload that takes a name.
SplitMessage SplitMessageFor(SplitMessageId id) {
    const Row& row = app::RowOf(kMessages, id);
    return {row.text, row.icon};
}

SplitMessage SplitMessageFor(SplitMessageId id, const std::string& name) {
    const Row& row = app::RowOf(kMessages, id);
    // Works on a copy, so the table keeps its mark. Only the first "%s" is replaced, and a text
    // without one comes back unchanged. DuplicateName also contains a literal %track%, which
    // printf would take for a conversion.
    std::string text = row.text;
    // Replaced by hand, not formatted: a name may hold '%'.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, name);
    }
    return {text, row.icon};
}

// Pads to three digits without cutting longer numbers: 7 gives [007], 1000 gives [1000]. The
// longest int needs 35 bytes with the final null, as "é" takes two in UTF-8, so the buffer is
// large enough.
std::string SplitStatusText(int trackNumber) {
    char text[48];
    std::snprintf(text, sizeof text, " Etat : Création... [%03d]", trackNumber);
    return text;
}

// Expects at least one frame, since an empty list would give the plural sentence with no names in
// it. The shift by 20 turns bytes into whole Mio, rounding down.
std::string SkippedTagFramesWarning(const std::vector<SkippedTagFrame>& skipped) {
    std::string text = "avertissement : étiquettes de la source : au-delà de " +
                       std::to_string(kTagBudgetBytes >> 20) + " Mio, ";
    text += skipped.size() == 1 ? "la trame " : "les trames ";
    for (std::size_t n = 0; n < skipped.size(); ++n) {
        // One frame reads "la trame APIC (900 octets annoncés)"; further ones follow after a
        // comma, each with the size it claims.
        text += (n == 0 ? "" : ", ") + skipped[n].id + " (" + std::to_string(skipped[n].claimedBytes) +
                " octets annoncés)";
    }
    text += skipped.size() == 1 ? " est laissée de côté" : " sont laissées de côté";
    return text + " ; les pistes ont les autres champs";
}

}  // namespace coupilo::split
