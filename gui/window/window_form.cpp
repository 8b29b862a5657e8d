#include "gui/window/window_form.h"

#include "gui/window/window_controls.h"

namespace coupilo::gui {

namespace {

using K = ControlKind;
using C = WindowControl;
constexpr int kNone = kNoControlId;

// The link's text is set from the build's maker address when the page is made.
constexpr ControlTemplate kAbout[] = {
    {kNone, K::Icon, "", 87, 28, 48, 40},
    {kNone, K::CentredText, "MP3 Coupilo v1.5", 8, 78, 206, 10},
    {kNone, K::CentredText, "Build Version 1.52", 8, 90, 206, 10},
    {C::MakerLink, K::Link, "", 8, 112, 206, 10},
    {kNone, K::GroupBox, "A propos de MP3 Coupilo", 0, 0, 222, 278},
};

constexpr ControlTemplate kHelp[] = {
    {kNone, K::GroupBox, "Aide", 0, 0, 219, 276},
    {C::HelpText, K::MultiLineEdit, "", 5, 9, 207, 260},
};

}  // namespace

FormTemplate AboutForm() { return {222, 278, kAbout}; }
FormTemplate HelpForm() { return {219, 277, kHelp}; }

}  // namespace coupilo::gui
