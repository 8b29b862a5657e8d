/*
 * Holds the window's forms as constant tables in dialog units and hands each out with its page
 * size. The returned FormTemplate only points into these static arrays, so it stays valid for the
 * whole run and copies no rows. Row order is creation order and so the Tab order; moving a row
 * changes keyboard navigation. Numbers are unique within a table but recur between tables, so a
 * control is identified by its page and number together.
 */
#include "gui/common/form_templates.h"

namespace coupilo::gui {

namespace {

using K = ControlKind;
// Rows with this value get no numbered name, so FindControl can't reach them.
constexpr int kNone = kNoControlId;

// The link's text is set from the build's maker address when the page is made.
constexpr ControlTemplate kAbout[] = {
    {kNone, K::Icon, "", 87, 28, 48, 40},
    {kNone, K::CentredText, "MP3 Coupilo v1.5", 8, 78, 206, 10},
    {kNone, K::CentredText, "Build Version 1.52", 8, 90, 206, 10},
    {1052, K::Link, "", 8, 112, 206, 10},
    {kNone, K::GroupBox, "A propos de MP3 Coupilo", 0, 0, 222, 278},
};

// Frames are siblings of the controls they surround, not parents, so only the coordinates keep
// them together: Options spans 140 to 215 downwards and its lowest button ends at 197 + 12 = 209.
// Moving a frame means moving its rows too. A text too long for its width here makes UnitsToFit
// widen the whole form, not just that control.
constexpr ControlTemplate kSplit[] = {
    {1000, K::ReadOnlyEdit, "", 6, 20, 153, 12},
    {1002, K::PushButton, "Chercher...", 164, 20, 47, 13},
    {1001, K::Edit, "", 13, 57, 113, 12},
    {1008, K::PushButton, "Info de champs", 131, 57, 74, 12},
    {1018, K::PushButton, "Dossier de Destination", 13, 74, 93, 12},
    {1006, K::ReadOnlyEdit, "", 111, 74, 94, 12},
    {1007, K::ListBox, "", 6, 124, 62, 106},
    {1009, K::Edit, "", 73, 124, 59, 12},
    {1005, K::DefaultPushButton, "Ajouter durée", 136, 124, 60, 12},
    {1019, K::PushButton, "Grab Winamp Position", 78, 152, 80, 12},
    {1020, K::PushButton, "Importer Durée Piste d'un fichier .CUE", 78, 184, 126, 12},
    {1021, K::PushButton, "Exporter Durée Piste vers fichier .CUE", 78, 197, 126, 12},
    {1028, K::PushButton, "Nommer piste", 6, 233, 62, 12},
    {1026, K::PushButton, "Retirer Durée", 6, 247, 62, 12},
    {1027, K::PushButton, "Effacer Liste", 6, 260, 62, 12},
    {1023, K::FlatPushButton, "Créer pistes", 107, 227, 72, 18},
    {kNone, K::GroupBox, "MP3 Source/Sortie", 0, 0, 219, 100},
    {kNone, K::StaticText, "Fichier Source:", 7, 11, 61, 8},
    {kNone, K::StaticText, "Fichier de Destination:", 13, 47, 113, 8},
    {1015, K::StaticText, "Etat: Vide", 92, 261, 92, 8},
    {1010, K::StaticText, "Bit Rate: Aucun fichier choisi", 92, 251, 88, 8},
    {kNone, K::StaticText, "Durée de piste:", 6, 114, 60, 8},
    {1014, K::CheckBox, "Découper en segments égaux", 79, 170, 123, 9},
    {kNone, K::GroupBox, "Création pistes", -1, 104, 219, 176},
    {kNone, K::GroupBox, "Piste en sortie", 6, 36, 205, 57},
    {kNone, K::GroupBox, "Options", 73, 140, 137, 75},
    // 5 units deeper than the status alone needs, for the progress bar below it.
    {kNone, K::GroupBox, "Etat", 86, 217, 113, 60},
    // Options beyond the page's own, below it, so that no control of its own moves.
    {1062, K::CheckBox, "Pistes sans coupure", 6, 283, 96, 9},
    {1063, K::CheckBox, "Étiqueter les pistes", 108, 283, 104, 9},
};

// The text of the UpDown row is never shown, as MakeControl passes none to that control.
constexpr ControlTemplate kJoin[] = {
    {1001, K::ReadOnlyEdit, "", 6, 22, 135, 12},
    {1003, K::PushButton, "Choisir...", 146, 22, 67, 12},
    {1007, K::ListBox, "", 6, 67, 193, 130},
    {1040, K::UpDown, "Spin4", 202, 67, 11, 31},
    {1005, K::DefaultPushButton, "Ajouter...", 6, 202, 70, 12},
    {1026, K::PushButton, "Retirer piste", 80, 202, 60, 12},
    {1027, K::PushButton, "Effacer Liste", 144, 201, 56, 12},
    {1023, K::FlatPushButton, "Joindre pistes", 66, 234, 74, 18},
    {kNone, K::StaticText, "Fichier de Destination:", 6, 11, 134, 8},
    {1015, K::StaticText, "Etat: Vide", 43, 254, 83, 8},
    {kNone, K::StaticText, "Pistes à Joindre:", 6, 57, 91, 8},
    {kNone, K::GroupBox, "MP3 Avant/Après", 0, 0, 222, 43},
    {kNone, K::GroupBox, "Création Piste", 0, 47, 222, 232},
    // 4 units deeper than the status alone needs, for the progress bar below it.
    {kNone, K::GroupBox, "Etat", 37, 223, 134, 49},
    // An option beyond the page's own, below it, so that no control of its own moves.
    {1062, K::CheckBox, "Trame Info pour le fichier joint", 6, 282, 150, 9},
};

// The frame comes first here, which makes no difference to the stacking, since BuildForm lowers it
// anyway. The text box starts empty and has to be filled after the form is built.
constexpr ControlTemplate kHelp[] = {
    {kNone, K::GroupBox, "Aide", 0, 0, 219, 276},
    {1046, K::MultiLineEdit, "", 5, 9, 207, 260},
};

// The two fields come before the buttons, so Tab runs from artist to title, then OK and Annuler.
constexpr ControlTemplate kTrackInfo[] = {
    {1058, K::Edit, "", 36, 18, 130, 14},
    {1059, K::Edit, "", 36, 35, 130, 14},
    {1, K::DefaultPushButton, "OK", 36, 60, 50, 14},
    {2, K::PushButton, "Annuler", 93, 60, 50, 14},
    {kNone, K::GroupBox, "Info de la piste", 7, 7, 166, 49},
    {kNone, K::StaticText, "Artiste:", 12, 20, 21, 8},
    {kNone, K::StaticText, "Titre:", 12, 36, 16, 8},
};

}  // namespace

// Each height must reach past the lowest row, because PlaceForm fixes the page's size and cuts off
// what lies beyond: in kSplit the last check boxes end at 283 + 9 = 292 of 294, in kJoin at 282 +
// 9 = 291 of 293.
FormTemplate AboutForm() { return {222, 278, kAbout}; }
FormTemplate SplitForm() { return {220, 294, kSplit}; }
FormTemplate JoinForm() { return {223, 293, kJoin}; }
FormTemplate HelpForm() { return {219, 277, kHelp}; }
FormTemplate TrackInfoForm() { return {180, 81, kTrackInfo}; }

}  // namespace coupilo::gui
