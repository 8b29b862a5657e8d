/*
 * Finds the player's window by its class and sends it one position query with a time limit. Only
 * Answered carries the player's number.
 */
#include "cuts/winamp_position_win32.h"

#include "app/win32.h"

namespace coupilo::cuts {

WinampAnswer AskWinampPosition(unsigned answerTimeoutMs) {
    const HWND winamp = ::FindWindowW(kWinampWindowClass, nullptr);
    if (winamp == nullptr) {
        return {WinampAnswer::Kind::NoPlayer, 0};
    }
    DWORD_PTR result = 0;
    // A zero return covers both timeout and failure, so result is read only after success.
    if (::SendMessageTimeoutW(winamp, WM_USER, kWinampPositionWParam, kWinampGetOutputTimeLParam,
                              SMTO_ABORTIFHUNG | SMTO_BLOCK, answerTimeoutMs, &result) == 0) {
        return {WinampAnswer::Kind::NoAnswer, 0};
    }
    // The low 32 bits are the signed answer, whatever the upper half holds.
    return {WinampAnswer::Kind::Answered,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(result & 0xFFFFFFFFu))};
}

}  // namespace coupilo::cuts
