// mp3coupilo: the desktop window.
#include <QApplication>
#include <csignal>

#include "app/standard_streams.h"
#include "gui/common/dialogs.h"
#include "gui/window/program.h"
#include "gui/window/qt_translation.h"
#include "gui/split/player_position.h"

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
    // Under a file-size limit a write beyond it would kill the program mid-track.
    // Ignored, the write fails instead and the run ends with its error message.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Before Qt opens anything: no file may land on a closed descriptor 0 to 2.
    coupilo::app::ProtectStandardStreams();
    QApplication application(argc, argv);
    // The settings kept between runs live under these names.
    QApplication::setOrganizationName(QStringLiteral("mp3coupilo"));
    QApplication::setApplicationName(QStringLiteral("mp3coupilo"));
    QApplication::setDesktopFileName(QStringLiteral("mp3coupilo"));
    coupilo::gui::InstallQtFrenchTranslation(application);
    const std::unique_ptr<coupilo::gui::Dialogs> dialogs = coupilo::gui::CreateSystemDialogs();
    return coupilo::gui::RunProgram(*dialogs, coupilo::gui::CreateSystemPlayerPosition());
}
