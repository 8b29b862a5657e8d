#include "gui/split/player_position_dbus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace coupilo::gui {

namespace {

// Every MPRIS player owns a name below this prefix (org.mpris.MediaPlayer2.vlc,
// org.mpris.MediaPlayer2.audacious, ...) and serves the object below.
const QString kPlayerNamePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPlayerObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const QString kBusName = QStringLiteral("org.freedesktop.DBus");
const QString kBusObjectPath = QStringLiteral("/org/freedesktop/DBus");

// What one player said of its PlaybackStatus. A stopped player is not taken: MPRIS
// gives its Position as 0 or leaves it undefined, which is no cut point the user
// paused at. A player that fails or does not answer in time counts as Unusable.
enum class PlayerState { Pending, Paused, Playing, Unusable };

// What a player's Metadata says of the file it has loaded, against the source.
enum class LoadedFile { Pending, Source, Other };

// The same file, after symbolic links are resolved; a path that does not resolve
// (the file went away) is compared as it is written.
QString ComparablePath(const QString& path) {
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved;
}

// xesam:url is a URL; only a local file can be the source.
bool IsSourceUrl(const QVariant& metadata, const QString& source) {
    const QVariantMap map = metadata.canConvert<QDBusArgument>()
                                ? qdbus_cast<QVariantMap>(metadata.value<QDBusArgument>())
                                : metadata.toMap();
    const QUrl url(map.value(QStringLiteral("xesam:url")).toString());
    return url.isLocalFile() && ComparablePath(url.toLocalFile()) == ComparablePath(source);
}

// Position is an int64 "x" in microseconds; a player that sends another integer
// type is still understood. Anything else is no answer.
std::optional<qint64> PositionMicroseconds(const QVariant& value) {
    bool ok = false;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qint64 microseconds = value.toLongLong(&ok);
        if (ok) return microseconds;
        return std::nullopt;
    }
    case QMetaType::ULongLong: {
        const qulonglong microseconds = value.toULongLong(&ok);
        if (ok && microseconds <= qulonglong(std::numeric_limits<qint64>::max())) {
            return qint64(microseconds);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// One run of the query. Lives as a child of its DbusPlayerPosition and deletes
// itself once it has reported; replies that come after that die with it.
class PositionQuery : public QObject {
public:
    PositionQuery(DbusPlayerPosition* owner, QDBusConnection connection,
                  std::chrono::milliseconds timeout, QString sourceFile)
        : QObject(owner), m_owner(owner), m_connection(std::move(connection)),
          m_timeout(timeout), m_deadline(timeout), m_sourceFile(std::move(sourceFile)) {}

    void Start() {
        if (!m_connection.isConnected()) {
            Finish(std::nullopt);
            return;
        }
        // The guard that bounds the whole query, whatever the bus and the players do.
        QTimer::singleShot(m_timeout, this, [this] { Finish(std::nullopt); });
        const QDBusMessage listNames = QDBusMessage::createMethodCall(
            kBusName, kBusObjectPath, kBusName, QStringLiteral("ListNames"));
        Call(listNames, RemainingMs(), [this](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<QStringList> reply = *call;
            if (reply.isError()) {
                Finish(std::nullopt);
                return;
            }
            AskEachStatus(reply.value());
        });
    }

private:
    template <typename OnReply>
    void Call(const QDBusMessage& message, int timeoutMs, OnReply onReply) {
        auto* watcher = new QDBusPendingCallWatcher(
            m_connection.asyncCall(message, timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [onReply](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    onReply(call);
                });
    }

    // Time left before the guard fires, at least 1 ms: a call given -1 would wait
    // for the bus library's default of 25 s.
    int RemainingMs() const { return int(std::max<qint64>(1, m_deadline.remainingTime())); }

    QDBusMessage PropertyGet(const QString& playerName, const QString& property) const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            playerName, kPlayerObjectPath, kPropertiesInterface, QStringLiteral("Get"));
        get << kPlayerInterface << property;
        return get;
    }

    void AskEachStatus(const QStringList& busNames) {
        for (const QString& name : busNames) {
            if (name.startsWith(kPlayerNamePrefix)) m_players.append(name);
        }
        // Ties go to the first name in this order.
        std::sort(m_players.begin(), m_players.end());
        m_states.assign(m_players.size(), PlayerState::Pending);
        // With no source every player counts as playing another file.
        m_loaded.assign(m_players.size(),
                        m_sourceFile.isEmpty() ? LoadedFile::Other : LoadedFile::Pending);
        if (m_players.isEmpty()) {
            Finish(std::nullopt);
            return;
        }
        // The status answers get half the time, so that one stuck player still
        // leaves room to ask another for its position.
        const int statusTimeoutMs = std::max(1, RemainingMs() / 2);
        for (qsizetype i = 0; i < m_players.size() && !m_sourceFile.isEmpty(); ++i) {
            Call(PropertyGet(m_players[i], QStringLiteral("Metadata")), statusTimeoutMs,
                 [this, i](QDBusPendingCallWatcher* call) {
                     const QDBusPendingReply<QDBusVariant> reply = *call;
                     m_loaded[i] = !reply.isError() && IsSourceUrl(reply.value().variant(), m_sourceFile)
                                       ? LoadedFile::Source
                                       : LoadedFile::Other;
                     ChoosePlayer();
                 });
        }
        for (qsizetype i = 0; i < m_players.size(); ++i) {
            Call(PropertyGet(m_players[i], QStringLiteral("PlaybackStatus")), statusTimeoutMs,
                 [this, i](QDBusPendingCallWatcher* call) {
                     const QDBusPendingReply<QDBusVariant> reply = *call;
                     const QString status =
                         reply.isError() ? QString() : reply.value().variant().toString();
                     m_states[i] = status == QLatin1String("Paused")    ? PlayerState::Paused
                                   : status == QLatin1String("Playing") ? PlayerState::Playing
                                                                        : PlayerState::Unusable;
                     ChoosePlayer();
                 });
        }
    }

    // Takes a player that has the source loaded, paused before playing, when one
    // does; once every player has said what it plays (or its time is up), none
    // that plays the source leaves the rule below.
    bool ChooseSourcePlayer() {
        if (std::find(m_loaded.begin(), m_loaded.end(), LoadedFile::Pending) != m_loaded.end()) {
            return true;  // wait for the rest
        }
        for (PlayerState wanted : {PlayerState::Paused, PlayerState::Playing}) {
            for (std::size_t i = 0; i < m_states.size(); ++i) {
                if (m_loaded[i] != LoadedFile::Source) continue;
                if (m_states[i] == PlayerState::Pending) return true;
                if (m_states[i] == wanted) {
                    AskPosition(i);
                    return true;
                }
            }
        }
        return false;
    }

    // Takes the first paused player in name order, else the first playing one. A
    // player is taken as soon as no player before it can still turn out paused, so
    // one that never answers holds up only the players after it.
    void ChoosePlayer() {
        if (m_finished || m_askingPosition) return;
        if (ChooseSourcePlayer()) return;
        for (std::size_t i = 0; i < m_states.size(); ++i) {
            if (m_states[i] == PlayerState::Pending) return;
            if (m_states[i] == PlayerState::Paused) {
                AskPosition(i);
                return;
            }
        }
        const auto playing = std::find(m_states.begin(), m_states.end(), PlayerState::Playing);
        if (playing == m_states.end()) {
            Finish(std::nullopt);
            return;
        }
        AskPosition(std::size_t(playing - m_states.begin()));
    }

    // A player whose Position fails is dropped, and the next one in the order is asked.
    void AskPosition(std::size_t i) {
        m_askingPosition = true;
        Call(PropertyGet(m_players[qsizetype(i)], QStringLiteral("Position")), RemainingMs(),
             [this, i](QDBusPendingCallWatcher* call) {
                 m_askingPosition = false;
                 const QDBusPendingReply<QDBusVariant> reply = *call;
                 const std::optional<qint64> microseconds =
                     reply.isError() ? std::nullopt
                                     : PositionMicroseconds(reply.value().variant());
                 if (!microseconds) {
                     m_states[i] = PlayerState::Unusable;
                     m_loaded[i] = LoadedFile::Other;
                     ChoosePlayer();
                     return;
                 }
                 // Integer division truncates toward zero, also for a negative answer.
                 Finish(*microseconds / 1000);
             });
    }

    // Reports once, through the owner's event queue: the signal never comes from
    // inside Request(), and never after the owner is gone.
    void Finish(std::optional<qint64> milliseconds) {
        if (m_finished) return;
        m_finished = true;
        DbusPlayerPosition* owner = m_owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, milliseconds] {
                if (milliseconds) {
                    emit owner->Answered(*milliseconds);
                } else {
                    emit owner->NoPlayer();
                }
            },
            Qt::QueuedConnection);
        deleteLater();
    }

    DbusPlayerPosition* m_owner;
    QDBusConnection m_connection;
    std::chrono::milliseconds m_timeout;
    QDeadlineTimer m_deadline;
    QString m_sourceFile;
    QStringList m_players;
    std::vector<PlayerState> m_states;  // one per entry of m_players
    std::vector<LoadedFile> m_loaded;   // one per entry of m_players
    bool m_askingPosition = false;
    bool m_finished = false;
};

}  // namespace

DbusPlayerPosition::DbusPlayerPosition(QDBusConnection connection,
                                       std::chrono::milliseconds timeout, QObject* parent)
    : PlayerPosition(parent), m_connection(std::move(connection)), m_timeout(timeout) {}

void DbusPlayerPosition::Request() {
    auto* query = new PositionQuery(this, m_connection, m_timeout, SourceFile());
    query->Start();
}

}  // namespace coupilo::gui

// PlayerPosition has no source file of its own; its signals are generated here.
#include "moc_player_position.cpp"
