// "Grab Winamp Position" against a window of Winamp's class that answers the
// position query as the player does. Every case is in one test: the query finds
// any top-level window of the class on the desktop, so two test processes
// running at once must not each show one.
#include "app/win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "cuts/winamp_position_win32.h"

namespace coupilo::cuts {
namespace {

// What the stand-in player answers to the position query, its whole result
// (upper half included).
LRESULT g_answer = 0;

LRESULT CALLBACK FakeWinamp(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER && wParam == kWinampPositionWParam && lParam == kWinampGetOutputTimeLParam) {
        return g_answer;
    }
    if (message == WM_USER) {
        return 0x7777;  // another query: never the position
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

ATOM RegisterFakeWinamp() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = FakeWinamp;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWinampWindowClass;
    return ::RegisterClassW(&windowClass);
}

// A top-level window of the class, never shown.
HWND CreateFakeWinamp() {
    return ::CreateWindowExW(0, kWinampWindowClass, L"Winamp", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

TEST(WinampPosition, FindsThePlayersWindowAndReadsItsAnswer) {
    // No window of the class: no player.
    EXPECT_EQ(AskWinampPosition(100).kind, WinampAnswer::Kind::NoPlayer);

    ASSERT_NE(RegisterFakeWinamp(), 0) << ::GetLastError();
    const HWND winamp = CreateFakeWinamp();
    ASSERT_NE(winamp, nullptr) << ::GetLastError();

    struct Case {
        LRESULT result;
        std::int32_t milliseconds;
    };
    const Case cases[] = {
        {754321, 754321},
        {0, 0},
        {static_cast<LRESULT>(-1), -1},  // stopped
        // Only the low 32 bits are the answer, read as signed.
        {static_cast<LRESULT>(0xFFFFFFFFu), -1},
        {static_cast<LRESULT>((std::uint64_t{0xABCD} << 32) | 1040u), 1040},
        {static_cast<LRESULT>(0x80000000u), INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<long long>(c.result));
        g_answer = c.result;
        const WinampAnswer answer = AskWinampPosition(100);
        EXPECT_EQ(answer.kind, WinampAnswer::Kind::Answered);
        EXPECT_EQ(answer.milliseconds, c.milliseconds);
    }
    ASSERT_TRUE(::DestroyWindow(winamp));
    EXPECT_EQ(AskWinampPosition(100).kind, WinampAnswer::Kind::NoPlayer);

    // A player whose thread is busy never answers: the query gives up after its
    // wait. The window's thread is held until the query has returned, so the
    // wait always runs out.
    const HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread busy([&] {
        const HWND window = CreateFakeWinamp();
        ::SetEvent(created);
        ::WaitForSingleObject(release, INFINITE);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
        ::DestroyWindow(window);
    });
    ::WaitForSingleObject(created, INFINITE);
    g_answer = 5000;
    EXPECT_EQ(AskWinampPosition(50).kind, WinampAnswer::Kind::NoAnswer);
    ::SetEvent(release);
    busy.join();
    ::CloseHandle(created);
    ::CloseHandle(release);
}

}  // namespace
}  // namespace coupilo::cuts
