// mp3coupilo: the desktop window.
#include <QApplication>

#include "gui/app/dialogs.h"
#include "gui/app/program.h"
#include "gui/split/player_position.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mp3coupilo"));
    QApplication::setDesktopFileName(QStringLiteral("mp3coupilo"));
    const std::unique_ptr<coupilo::gui::Dialogs> dialogs = coupilo::gui::CreateSystemDialogs();
    return coupilo::gui::RunProgram(*dialogs, coupilo::gui::CreateSystemPlayerPosition());
}
