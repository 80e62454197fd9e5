// The system timer period the process holds: asked for once and given back,
// through calls a test hands in, and the system's own calls at start-up.
#include "os/os.h"
#include "os/win32/win32_timer_period.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the fake calls were asked, and what the next begin answers.
std::vector<std::string> calls;
UINT begin_answer = 0;

UINT WINAPI fake_begin(UINT period) {
    calls.push_back("begin " + std::to_string(period));
    return begin_answer;
}

UINT WINAPI fake_end(UINT period) {
    calls.push_back("end " + std::to_string(period));
    return 0;
}

TEST(Win32TimerPeriod, AskedForOnceAndGivenBackOnce) {
    calls.clear();
    begin_answer = 0;
    Win32TimerPeriod timer = {fake_begin, fake_end, 0};
    EXPECT_TRUE(win32_begin_timer_period(&timer, 1));
    EXPECT_TRUE(win32_begin_timer_period(&timer, 1)) << "a held period is still held";
    EXPECT_EQ(timer.held_ms, 1u);
    win32_end_timer_period(&timer);
    win32_end_timer_period(&timer);
    EXPECT_EQ(timer.held_ms, 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 1", "end 1"}));
}

TEST(Win32TimerPeriod, ARefusedPeriodIsNotGivenBack) {
    calls.clear();
    begin_answer = 97; // TIMERR_NOCANDO
    Win32TimerPeriod timer = {fake_begin, fake_end, 0};
    EXPECT_FALSE(win32_begin_timer_period(&timer, 1));
    win32_end_timer_period(&timer);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 1"}));

    // Without the system's calls nothing is asked.
    Win32TimerPeriod none = {};
    EXPECT_FALSE(win32_begin_timer_period(&none, 1));
    win32_end_timer_period(&none);
}

TEST(Win32TimerPeriod, TheProcessHoldsAMillisecondFromStartUp) {
    Win32TimerPeriod system = win32_load_timer_period();
    ASSERT_NE(system.begin, nullptr) << "winmm.dll's timeBeginPeriod";
    ASSERT_NE(system.end, nullptr);
    os_init_process();
    EXPECT_EQ(win32_get_process_timer_period(), WIN32_TIMER_PERIOD_MS);
    os_init_process();
    EXPECT_EQ(win32_get_process_timer_period(), WIN32_TIMER_PERIOD_MS);
}

} // namespace
