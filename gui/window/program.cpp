#include "gui/window/program.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/property_list.h"
#include "gui/window/main_window.h"
#include "gui/window/program_icon.h"
#include "gui/common/run_page.h"

namespace coupilo::gui {

int RunProgram(Dialogs& dialogs, std::unique_ptr<PlayerPosition> player,
               const std::function<void(MainWindow&)>& started) {
    QApplication::setWindowIcon(ProgramIcon());
    app::PropertyList* properties = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    int exitCode = 0;
    {
        MainWindow window(properties, dialogs, std::move(player));
        window.show();
        if (started) {
            started(window);
        }
        exitCode = QApplication::exec();
        if (RunningWorkers() > 0) {
            // The worker may be waiting for the page in a call that the ended loop
            // will never serve; the pages must not go away under it either. The
            // workers write straight to their files, so nothing is left to flush
            // but the standard streams.
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
    }
    app::DestroyPropertyList(properties);
    return exitCode;
}

}  // namespace coupilo::gui
