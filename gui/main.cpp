// mp3coupilo: the desktop window.
#include <QApplication>
#include "gui/app/program_icon.h"
#include <cstdio>
#include <cstdlib>

#include "app/property_list.h"
#include "gui/app/dialogs.h"
#include "gui/app/main_window.h"
#include "gui/app/run_page.h"
#include "gui/split/player_position.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mp3coupilo"));
    QApplication::setDesktopFileName(QStringLiteral("mp3coupilo"));
    QApplication::setWindowIcon(coupilo::gui::ProgramIcon());

    coupilo::app::PropertyList* properties =
        coupilo::app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    const std::unique_ptr<coupilo::gui::Dialogs> dialogs = coupilo::gui::CreateSystemDialogs();
    int exitCode = 0;
    {
        coupilo::gui::MainWindow window(properties, *dialogs,
                                        coupilo::gui::CreateSystemPlayerPosition());
        window.show();
        exitCode = QApplication::exec();
        if (coupilo::gui::RunningWorkers() > 0) {
            // A worker still runs, perhaps waiting for the page in a call that
            // will never be served: end now, leaving its output as far as it was
            // written (the workers write straight to their files).
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
    }
    coupilo::app::DestroyPropertyList(properties);
    return exitCode;
}
