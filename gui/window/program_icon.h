#pragma once
// The program's compiled-in resources: the help text and the icon.
#include <QIcon>

namespace coupilo::gui {

// Registers the resources; safe to call again. Call before reading ":/coupilo/".
void LoadResources();

// The program icon, drawn from resources/mp3coupilo.svg at 48, 128 and 256 pixels.
QIcon ProgramIcon();

}  // namespace coupilo::gui
