// Windows: Winamp answers its playback position to a message sent to its main
// window; the query itself is the engine's (cuts/winamp_position_win32.cpp).
#include "gui/split/player_position.h"

#include <QMetaObject>

#include "cuts/winamp_position_win32.h"

namespace coupilo::gui {

namespace {

// A hung Winamp is given up on after this, so the window stays usable.
constexpr unsigned kAnswerTimeoutMs = 1000;

class WinampPlayerPosition : public PlayerPosition {
public:
    using PlayerPosition::PlayerPosition;

    void Request() override {
        const cuts::WinampAnswer answer = cuts::AskWinampPosition(kAnswerTimeoutMs);
        const bool answered = answer.kind == cuts::WinampAnswer::Kind::Answered;
        const qint64 milliseconds = answer.milliseconds;
        // Queued, so that the signal never comes from inside Request().
        QMetaObject::invokeMethod(
            this,
            [this, answered, milliseconds] {
                if (answered) {
                    emit Answered(milliseconds);
                } else {
                    emit NoPlayer();
                }
            },
            Qt::QueuedConnection);
    }
};

}  // namespace

std::unique_ptr<PlayerPosition> CreateSystemPlayerPosition(QObject* parent) {
    return std::make_unique<WinampPlayerPosition>(parent);
}

}  // namespace coupilo::gui
