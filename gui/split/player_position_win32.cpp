// Windows: Winamp answers its playback position to a message sent to its main window.
#include "gui/split/player_position.h"

#include <QMetaObject>

#include <windows.h>

namespace coupilo::gui {

namespace {

// Winamp's main window class, and the query: WM_USER with wParam 0 and lParam 105
// answers the position as a signed 32-bit number of milliseconds (-1 when stopped).
constexpr wchar_t kWinampWindowClass[] = L"Winamp v1.x";
constexpr WPARAM kPositionWParam = 0;
constexpr LPARAM kGetOutputTimeLParam = 105;
// A hung Winamp is given up on after this, so the window stays usable.
constexpr UINT kAnswerTimeoutMs = 1000;

class WinampPlayerPosition : public PlayerPosition {
public:
    using PlayerPosition::PlayerPosition;

    void Request() override {
        DWORD_PTR answer = 0;
        const HWND winamp = FindWindowW(kWinampWindowClass, nullptr);
        const bool answered =
            winamp != nullptr &&
            SendMessageTimeoutW(winamp, WM_USER, kPositionWParam, kGetOutputTimeLParam,
                                SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerTimeoutMs, &answer) != 0;
        // The low 32 bits are the signed answer; the caller refuses what is no time.
        const qint64 milliseconds = static_cast<qint32>(static_cast<quint32>(answer));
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
