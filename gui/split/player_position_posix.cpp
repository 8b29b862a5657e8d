// POSIX: the system's player answers over MPRIS on the session bus. Windows asks
// Winamp's window instead (player_position_win32.cpp).
#include "gui/split/player_position.h"

#include <QDBusConnection>
#include <memory>

#include "gui/split/player_position_dbus.h"

namespace coupilo::gui {

std::unique_ptr<PlayerPosition> CreateSystemPlayerPosition(QObject* parent) {
    return std::make_unique<DbusPlayerPosition>(QDBusConnection::sessionBus(),
                                                DbusPlayerPosition::kDefaultTimeout, parent);
}

}  // namespace coupilo::gui
