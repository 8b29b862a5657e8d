#pragma once
// A media player on the test bus: owns a bus name of its own (through a connection
// of its own) and serves org.freedesktop.DBus.Properties.Get for the two MPRIS
// Player properties that the position query reads, and Metadata's xesam:url.
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>

namespace coupilo::gui::testing {

struct FakePlayerSetup {
    QString busName;           // e.g. "org.mpris.MediaPlayer2.faketest1"
    QString playbackStatus;    // "Paused", "Playing", "Stopped"
    QVariant positionMicroseconds;  // sent as it is: qlonglong for a well-behaved player
    enum class Answers { All, NoneEver, StatusOnly, PositionFails } answers = Answers::All;
    QString url = {};  // Metadata's xesam:url; empty: the player has no Metadata
};

class FakePlayer : public QDBusVirtualObject {
public:
    // Connects to `busAddress` and takes the name; Registered() says whether it could.
    FakePlayer(const QString& busAddress, FakePlayerSetup setup);
    ~FakePlayer() override;

    bool Registered() const { return m_registered; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    FakePlayerSetup m_setup;
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_registered = false;
};

}  // namespace coupilo::gui::testing
