#pragma once
// Asks a running media player for its playback position, for the split page's
// "Grab Winamp Position" button. On Linux the players are found over MPRIS on the
// session D-Bus; on Windows Winamp's own window is asked. The answer comes
// asynchronously, within about a second, so the window never freezes.
#include <QObject>
#include <QString>
#include <memory>

namespace coupilo::gui {

class PlayerPosition : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PlayerPosition() override = default;

    // Starts one query. Exactly one of the two signals follows, once.
    virtual void Request() = 0;

    // The file the user is cutting (may be empty). A query that can tell which
    // file each player has loaded prefers a player that plays this one.
    void SetSourceFile(const QString& path) { m_sourceFile = path; }
    const QString& SourceFile() const { return m_sourceFile; }

signals:
    // The player's position in milliseconds (may be -1 or less: the caller
    // refuses what cannot be a time).
    void Answered(qint64 milliseconds);
    // No player runs, none can be reached, or none answered in time.
    void NoPlayer();

private:
    QString m_sourceFile;
};

// The platform's query: MPRIS over the session bus, or the Winamp window query.
std::unique_ptr<PlayerPosition> CreateSystemPlayerPosition(QObject* parent = nullptr);

}  // namespace coupilo::gui
