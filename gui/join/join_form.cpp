#include "gui/join/join_form.h"

#include "gui/join/join_controls.h"

namespace coupilo::gui {

namespace {

using K = ControlKind;
using C = JoinControl;
constexpr int kNone = kNoControlId;

constexpr ControlTemplate kJoin[] = {
    {C::DestinationEdit, K::ReadOnlyEdit, "", 6, 22, 135, 12},
    {C::ChooseDestination, K::PushButton, "Choisir...", 146, 22, 67, 12},
    {C::JoinList, K::ListBox, "", 6, 67, 193, 130},
    {C::Arrows, K::UpDown, "Spin4", 202, 67, 11, 31},
    {C::AddFiles, K::DefaultPushButton, "Ajouter...", 6, 202, 70, 12},
    {C::RemoveFile, K::PushButton, "Retirer piste", 80, 202, 60, 12},
    {C::ClearList, K::PushButton, "Effacer Liste", 144, 201, 56, 12},
    {C::Action, K::FlatPushButton, "Joindre pistes", 66, 234, 74, 18},
    {kNone, K::StaticText, "Fichier de Destination:", 6, 11, 134, 8},
    {C::Status, K::StaticText, "Etat: Vide", 43, 254, 83, 8},
    {kNone, K::StaticText, "Pistes à Joindre:", 6, 57, 91, 8},
    {kNone, K::GroupBox, "MP3 Avant/Après", 0, 0, 222, 43},
    {kNone, K::GroupBox, "Création Piste", 0, 47, 222, 232},
    // 4 units deeper than the status alone needs, for the progress bar below it.
    {kNone, K::GroupBox, "Etat", 37, 223, 134, 49},
    // An option beyond the page's own, below it, so that no control of its own moves.
    {C::GaplessBox, K::CheckBox, "Trame Info pour le fichier joint", 6, 282, 150, 9},
};

}  // namespace

FormTemplate JoinForm() { return {223, 293, kJoin}; }

}  // namespace coupilo::gui
