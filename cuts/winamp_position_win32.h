#pragma once
// Windows: the playback position of a running Winamp, asked of its main window,
// for "Grab Winamp Position". No Qt: the window's query is the engine's, and the
// window of the program only shows what it answers.
#include <cstdint>

namespace coupilo::cuts {

// What the player said: no window of Winamp's class, a window that gave no
// answer within the wait (hung, or gone meanwhile), or its answer.
struct WinampAnswer {
    enum class Kind { NoPlayer, NoAnswer, Answered };
    Kind kind = Kind::NoPlayer;
    // The signed 32-bit number of milliseconds the player answered (-1 when it
    // is stopped); the caller refuses what cannot be a time.
    std::int32_t milliseconds = 0;
};

// Winamp's main window class, and the query: WM_USER with wParam 0 and lParam
// 105 answers the position in milliseconds in the low 32 bits of the result.
inline constexpr wchar_t kWinampWindowClass[] = L"Winamp v1.x";
inline constexpr std::uintptr_t kWinampPositionWParam = 0;
inline constexpr std::intptr_t kWinampGetOutputTimeLParam = 105;

// Finds the top-level window of Winamp's class and asks it, waiting at most
// `answerTimeoutMs` for a player that does not answer (given up on as hung).
WinampAnswer AskWinampPosition(unsigned answerTimeoutMs);

}  // namespace coupilo::cuts
