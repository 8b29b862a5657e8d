/*
 * Describes two forms as constant tables, the split page and its track-info dialog, and returns
 * each with its overall size. A row gives a control's number, kind and text, then its left, top,
 * width and height in form units. The numbers come from split_controls.h, through which other code
 * finds the controls, so a row can move without its users changing.
 */
#include "gui/split/split_form.h"

#include "gui/split/split_controls.h"

namespace coupilo::gui {

namespace {

using K = ControlKind;
using C = SplitControl;
// Shared by the frames and fixed captions, so it cannot single out one of them; a control that
// must be found later needs a number of its own.
constexpr int kNone = kNoControlId;

// Positions count from the form's corner, not from the surrounding frame, so moving a group box
// means moving its contents too. The "Options" frame, for one, spans 140 to 140 + 75 = 215
// downwards and holds the export button, which ends at 197 + 12 = 209.
constexpr ControlTemplate kSplit[] = {
    {C::SourceEdit, K::ReadOnlyEdit, "", 6, 20, 153, 12},
    {C::ChooseSource, K::PushButton, "Chercher...", 164, 20, 47, 13},
    {C::TemplateEdit, K::Edit, "", 13, 57, 113, 12},
    {C::FieldsInfo, K::PushButton, "Info de champs", 131, 57, 74, 12},
    {C::ChooseFolder, K::PushButton, "Dossier de Destination", 13, 74, 93, 12},
    {C::FolderEdit, K::ReadOnlyEdit, "", 111, 74, 94, 12},
    {C::DurationList, K::ListBox, "", 6, 124, 62, 106},
    {C::TimeEdit, K::Edit, "", 73, 124, 59, 12},
    {C::AddTime, K::DefaultPushButton, "Ajouter durée", 136, 124, 60, 12},
    {C::Grab, K::PushButton, "Grab Winamp Position", 78, 152, 80, 12},
    {C::ImportCue, K::PushButton, "Importer Durée Piste d'un fichier .CUE", 78, 184, 126, 12},
    {C::ExportCue, K::PushButton, "Exporter Durée Piste vers fichier .CUE", 78, 197, 126, 12},
    {C::NameTrack, K::PushButton, "Nommer piste", 6, 233, 62, 12},
    {C::RemoveTime, K::PushButton, "Retirer Durée", 6, 247, 62, 12},
    {C::ClearList, K::PushButton, "Effacer Liste", 6, 260, 62, 12},
    {C::Action, K::FlatPushButton, "Créer pistes", 107, 227, 72, 18},
    {kNone, K::GroupBox, "MP3 Source/Sortie", 0, 0, 219, 100},
    {kNone, K::StaticText, "Fichier Source:", 7, 11, 61, 8},
    {kNone, K::StaticText, "Fichier de Destination:", 13, 47, 113, 8},
    {C::Status, K::StaticText, "Etat: Vide", 92, 261, 92, 8},
    {C::BitRate, K::StaticText, "Bit Rate: Aucun fichier choisi", 92, 251, 88, 8},
    {kNone, K::StaticText, "Durée de piste:", 6, 114, 60, 8},
    {C::EqualSegmentsBox, K::CheckBox, "Découper en segments égaux", 79, 170, 123, 9},
    {kNone, K::GroupBox, "Création pistes", -1, 104, 219, 176},
    {kNone, K::GroupBox, "Piste en sortie", 6, 36, 205, 57},
    {kNone, K::GroupBox, "Options", 73, 140, 137, 75},
    // 5 units deeper than the status alone needs, for the progress bar below it.
    {kNone, K::GroupBox, "Etat", 86, 217, 113, 60},
    // Options beyond the page's own, below it, so that no control of its own moves.
    {C::GaplessBox, K::CheckBox, "Pistes sans coupure", 6, 283, 96, 9},
    {C::TagTracksBox, K::CheckBox, "Étiqueter les pistes", 108, 283, 104, 9},
};

// Both edits end at 36 + 130 = 166, inside the frame's right edge at 7 + 166 = 173.
constexpr ControlTemplate kTrackInfo[] = {
    {TrackInfoControl::ArtistEdit, K::Edit, "", 36, 18, 130, 14},
    {TrackInfoControl::TitleEdit, K::Edit, "", 36, 35, 130, 14},
    {TrackInfoControl::Ok, K::DefaultPushButton, "OK", 36, 60, 50, 14},
    {TrackInfoControl::Cancel, K::PushButton, "Annuler", 93, 60, 50, 14},
    {kNone, K::GroupBox, "Info de la piste", 7, 7, 166, 49},
    {kNone, K::StaticText, "Artiste:", 12, 20, 21, 8},
    {kNone, K::StaticText, "Titre:", 12, 36, 16, 8},
};

}  // namespace

// Taller than the page's own controls need: the waveform strip is placed below them.
FormTemplate SplitForm() { return {220, kSplitFormHeight, kSplit}; }
// The size leaves a margin of 7 units: the frame ends at 173 of 180 across, the buttons at 60 + 14
// = 74 of 81 down.
FormTemplate TrackInfoForm() { return {180, 81, kTrackInfo}; }

}  // namespace coupilo::gui
