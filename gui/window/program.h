#pragma once
// The program from start to end: the property list, the window, the event loop.
#include <functional>
#include <memory>

#include "gui/common/dialogs.h"
#include "gui/split/player_position.h"

namespace coupilo::gui {

class MainWindow;

// Shows the window and runs the event loop until the window is closed (by
// "Quitter" or the close box); answers the loop's exit code, 0. When a split or
// join worker still runs then, the process ends at once with that code instead
// of returning: the worker's output stays as far as it was written. `started`,
// if given, is called once the window is shown.
int RunProgram(Dialogs& dialogs, std::unique_ptr<PlayerPosition> player,
               const std::function<void(MainWindow&)>& started = {});

}  // namespace coupilo::gui
