#pragma once
// Qt's own French texts for its standard dialogs (file choosers, message-box
// buttons, context menus), so that they speak the window's language whatever
// the user's locale.
#include <QCoreApplication>

namespace coupilo::gui {

// Loads "qtbase_fr" from Qt's translations folder (or a "translations" folder
// beside the program, as a Windows installation has it) and installs it in the
// application. False when no French translation of Qt is installed: Qt's
// dialogs then stay in English and nothing else changes.
bool InstallQtFrenchTranslation(QCoreApplication& application);

}  // namespace coupilo::gui
