#pragma once
// The window's own controls and those of its help and about pages, by the
// numbers their forms give them; a control is named "control<number>" (its
// objectName). The enum sits in a struct so that its names are scoped while the
// numbers still convert to the int the form calls take.
namespace coupilo::gui {

struct WindowControl {
    enum Id : int {
        QuitButton = 1027,        // the main window's "Quitter"
        TabControl = 1044,        // the main window's tab bar
        HelpText = 1046,          // the help page's text
        MakerLink = 1052,         // the about page's web address
    };
};

}  // namespace coupilo::gui
