#include "split/split_messages.h"

#include <cstdio>

#include "split/path_template.h"

namespace coupilo::split {

namespace {

struct Row {
    SplitMessageId id;
    const char* text;
    app::MessageIcon icon;
};

// M1 and M2 end in two blanks, M3 in one, M4 and M6 in three, M5 in none.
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
    {SplitMessageId::NameTooLong, nullptr, app::MessageIcon::Warning},
};

}  // namespace

SplitMessage SplitMessageFor(SplitMessageId id) {
    for (const Row& row : kMessages) {
        if (row.id == id) {
            // The naming rules own the too-long text; it is shown like M4.
            return {row.text != nullptr ? row.text : kNameTooLongMessage, row.icon};
        }
    }
    return {"", app::MessageIcon::None};
}

std::string SplitStatusText(int trackNumber) {
    char text[48];
    std::snprintf(text, sizeof text, " Etat : Création... [%03d]", trackNumber);
    return text;
}

}  // namespace coupilo::split
