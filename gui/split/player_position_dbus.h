#pragma once
// The MPRIS side of PlayerPosition: asks the media players on a D-Bus session bus
// for their playback position. Audacious, VLC, Rhythmbox, Strawberry, mpv (with
// its MPRIS plugin) and most other players on Linux desktops answer it.
#include "gui/split/player_position.h"

#include <QDBusConnection>
#include <chrono>

namespace coupilo::gui {

class DbusPlayerPosition : public PlayerPosition {
    Q_OBJECT
public:
    // The whole query, from the list of names to the position, ends within
    // `timeout`; a player that has not answered by then counts as absent.
    static constexpr std::chrono::milliseconds kDefaultTimeout{1000};

    // `connection` is the bus to search, normally QDBusConnection::sessionBus().
    // A connection that is not connected makes every query end in NoPlayer.
    explicit DbusPlayerPosition(QDBusConnection connection,
                                std::chrono::milliseconds timeout = kDefaultTimeout,
                                QObject* parent = nullptr);

    // Each call starts a query of its own; queries may overlap, and each ends in
    // exactly one signal, always after Request() has returned.
    void Request() override;

private:
    QDBusConnection m_connection;
    std::chrono::milliseconds m_timeout;
};

}  // namespace coupilo::gui
