/*
 * Puts a scripted media player on a D-Bus connection of its own and answers property reads from a
 * fixed setup. The constructor connects, registers the object and then takes the bus name. From
 * then on handleMessage() gets the messages sent to the object path and replies, sends an error or
 * stays silent, as the setup says. The destructor gives up the name first, then the object, then
 * the connection.
 */
#include "fake_player.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace coupilo::gui::testing {

namespace {

const QString kPlayerObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Qt keeps connections by name, and connecting again under a name in use returns the existing one.
// The counter gives each player its own: fake-player-1, fake-player-2.
QString NextConnectionName() {
    static int counter = 0;
    return QStringLiteral("fake-player-%1").arg(++counter);
}

}  // namespace

FakePlayer::FakePlayer(const QString& busAddress, FakePlayerSetup setup)
    : m_setup(std::move(setup)),
      m_connectionName(NextConnectionName()),
      m_connection(QDBusConnection::connectToBus(busAddress, m_connectionName)) {
    // The object is in place before the name is taken, so a client that sees the name finds
    // something to ask.
    m_registered = m_connection.isConnected()
                   && m_connection.registerVirtualObject(kPlayerObjectPath, this)
                   && m_connection.registerService(m_setup.busName);
}

FakePlayer::~FakePlayer() {
    // Releasing the name waits for the bus, so the next test never sees this player.
    m_connection.unregisterService(m_setup.busName);
    m_connection.unregisterObject(kPlayerObjectPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QString FakePlayer::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"org.mpris.MediaPlayer2.Player\">"
        "<property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>"
        "<property name=\"Position\" type=\"x\" access=\"read\"/>"
        "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\"/>"
        "</interface>");
}

bool FakePlayer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    using Answers = FakePlayerSetup::Answers;
    if (message.interface() != kPropertiesInterface || message.member() != QLatin1String("Get")
        || message.arguments().size() != 2
        || message.arguments().at(0).toString() != kPlayerInterface) {
        return false;  // the bus answers UnknownMethod
    }
    const QString property = message.arguments().at(1).toString();
    if (m_setup.answers == Answers::NoneEver) return true;  // swallowed: no reply ever

    QVariant value;
    if (property == QLatin1String("PlaybackStatus")) {
        value = m_setup.playbackStatus;
    } else if (property == QLatin1String("Position")) {
        if (m_setup.answers == Answers::StatusOnly) return true;
        if (m_setup.answers == Answers::PositionFails) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                QStringLiteral("no position")));
            return true;
        }
        // Sent with the variant's own type, so a QString arrives as a D-Bus string.
        value = m_setup.positionMicroseconds;
    } else if (property == QLatin1String("Metadata") && !m_setup.url.isEmpty()) {
        value = QVariantMap{{QStringLiteral("xesam:url"), m_setup.url}};
    } else {
        // Also reached for Metadata when the url is empty.
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), property));
        return true;
    }
    // Get returns a D-Bus variant, hence the QDBusVariant around the value.
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    return true;
}

}  // namespace coupilo::gui::testing
