// The frame clock, pacing arithmetic, the hover test and start-up's log lines.
#include <gtest/gtest.h>

#include <string>

#include "app/frame_loop.h"
#include "app/log.h"

namespace {

// The clock's ticks per second, found from the layer's own conversion: the
// fewest ticks that make a whole second.
u64 ticks_per_second() {
    // Binary search over 1 to 2^40, which relies on the conversion never decreasing as ticks grow
    // and on the rate lying in that range. A clock of 10 MHz ends at 10000000.
    u64 low = 1, high = 1ull << 40;
    while (low < high) {
        u64 middle = low + (high - low) / 2;
        // Middle may itself be the answer, so it stays in the range; only a value that proved too
        // small is excluded.
        if (os_ticks_to_microseconds(middle) >= 1000000u) high = middle;
        else low = middle + 1;
    }
    return low;
}

// Ticks that the clock converts back to exactly `us` microseconds.
u64 ticks_of(u64 us) {
    u64 per_second = ticks_per_second();
    // Rounds up because the conversion back rounds down. At 1500000 ticks per second, 1 us becomes
    // 2 ticks, which convert to 1 us; rounding down would give 1 tick and then 0 us. This needs at
    // least one tick per microsecond, which the clock test asserts.
    return (us * per_second + 999999) / 1000000;
}

TEST(FrameLoop, FrameTimeFromRefreshRate) {
    // The division truncates: 1000000 / 60 is 16666.67 and gives 16666.
    EXPECT_EQ(frame_us_for_refresh_rate(60), 16666);
    EXPECT_EQ(frame_us_for_refresh_rate(144), 6944);
    EXPECT_EQ(frame_us_for_refresh_rate(2), 500000);
}

TEST(FrameLoop, ClockAdvancesByTheTicksBetweenFrames) {
    os_init_process();
    ASSERT_GE(ticks_per_second(), 1000000u) << "the clock counts at least microseconds";
    EXPECT_EQ(os_ticks_to_microseconds(3 * ticks_per_second()), 3000000u);

    FrameClock clock = {};
    clock.frame_us = 16666;
    // A start far from zero shows that totals add up differences between ticks: total_us becomes
    // 16666, not 5016666.
    clock.current_ticks = ticks_of(5000000);
    frame_clock_update(&clock, clock.current_ticks + ticks_of(16666));
    EXPECT_EQ(clock.delta_us, 16666);
    EXPECT_EQ(clock.total_us, 16666u);
    EXPECT_EQ(clock.total_ms, 16u);
    EXPECT_EQ(clock.delta_ms, 16);
    EXPECT_DOUBLE_EQ(clock.delta_ratio, 1.0);

    frame_clock_update(&clock, clock.current_ticks + ticks_of(1500));
    EXPECT_EQ(clock.previous_total_us, 16666u);
    EXPECT_EQ(clock.total_us, 18166u);
    // The milliseconds come from the difference of the truncated totals, not from delta_us, which
    // would give 1500 / 1000 = 1. That way the delta_ms values add up to total_ms.
    EXPECT_EQ(clock.delta_ms, 2); // 16 ms -> 18 ms
}

TEST(FrameLoop, RemainingTimeGoesNegativeOnOverrun) {
    os_init_process();
    FrameClock clock = {};
    clock.frame_us = 16666;
    clock.current_ticks = 1000;
    EXPECT_EQ(frame_time_remaining(&clock, 1000 + ticks_of(10000)), 6666);
    // The result is signed: 16666 - 17665 = -999, so a late frame reports by how much it is late.
    EXPECT_EQ(frame_time_remaining(&clock, 1000 + ticks_of(16666 + 999)), -999);
}

TEST(FrameLoop, TickConversionSurvivesLongUptimes) {
    // 30 days of nanosecond ticks: a plain ticks * 1000000 would overflow.
    u64 ticks = 30ull * 24 * 3600 * 1000000000ull + 123456789ull;
    // The leftover 123456789 ns must survive as 123456 us, with the fraction dropped.
    EXPECT_EQ(ticks_to_microseconds(ticks, 1000000000ull), 30ull * 24 * 3600 * 1000000ull + 123456ull);
    EXPECT_EQ(ticks_to_microseconds(10000000, 10000000), 1000000u);
    EXPECT_EQ(ticks_to_microseconds(0, 10000000), 0u);
    // A rate of zero gives 0 instead of a division by zero.
    EXPECT_EQ(ticks_to_microseconds(5, 0), 0u);
}

TEST(FrameLoop, HoverCountsTheClientEdgesInclusive) {
    Window window = {};
    window.client_x = 100;
    window.client_y = 50;
    window.client_width = 840;
    window.client_height = 600;
    // The far edges are 100 + 840 = 940 and 50 + 600 = 650, and both still count as inside; one
    // pixel further does not.
    struct Case { i32 x, y; bool over; } cases[] = {
        {100, 50, true}, {940, 650, true}, {941, 650, false}, {940, 651, false},
        {99, 300, false}, {500, 49, false}, {500, 300, true},
    };
    for (const Case &c : cases) EXPECT_EQ(point_over_client(&window, c.x, c.y), c.over) << c.x << "," << c.y;
}

TEST(StartupLog, BannerFactsAndMonitorLines) {
    testing::internal::CaptureStdout();
    log_banner(STR_LIT("run.exe"));
    // The memory size is exactly 15.5 * 2^30 bytes, so the expected "15 GB" shows truncation
    // rather than rounding up.
    log_machine_facts(STR_LIT("C:/Games/Cards/"), STR_LIT("run.exe  -a"), 16642998272ull, 8);
    Monitor monitors[2] = {};
    // The two groups of four numbers differ in height, 1040 and 1080. The expected line has 1080,
    // so the log must take its size from the second group.
    monitors[0] = {MONITOR_PRIMARY, 0, 0, 1920, 1040, 0, 0, 1920, 1080, 60, STR_LIT("screen-0"), nullptr};
    monitors[1] = {0, -1280, 0, 1280, 1024, -1280, 0, 1280, 1024, 75, STR_LIT("screen-1"), nullptr};
    log_monitors(monitors, 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "---------- run.exe (64 bit) ----------\n"
              "Path: (C:/Games/Cards/)\n"
              "CMD:  (run.exe  -a)\n"
              "Memory: 15 GB\n"
              "CPU cores: 8\n"
              "Monitor 0 = 60hz, Size 1920x1080, Pos 0 0, Primary: 1, Name (screen-0)\n"
              "Monitor 1 = 75hz, Size 1280x1024, Pos -1280 0, Primary: 0, Name (screen-1)\n");
}

TEST(Log, LongMessagesLeaveWholeAndOpenLinesContinue) {
    std::string long_text(3000, 'x');
    // Marks at index 1023 and at the last index make a cut or a lost character there visible in
    // the comparison.
    long_text[1023] = 'A';
    long_text[2999] = 'Z';
    testing::internal::CaptureStdout();
    int produced = log_message("%s", long_text.c_str());
    // No newline here, so the next message must continue the same line without anything put in
    // between.
    log_message("[%s:%i] ", "state_init", 200);
    log_message("init!\n");
    const char *empty_format = "";
    log_message(empty_format, 0); // writes nothing
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(produced, 3000);
    EXPECT_EQ(out, long_text + "[state_init:200] init!\n");
}

} // namespace

namespace {

// Counts calls of all three frame functions below; SetUp sets it back to zero.
int frames_run;
int count_frame() { frames_run++; return 0; }
int ask_to_stop() { frames_run++; return 1; }
// Returns 0 yet empties the slot, so run_frame can only stop by looking at frame_function again
// after the call.
int clear_the_slot() { frames_run++; frame_function = nullptr; return 0; }

// Gives run_frame an open window record through the global main_window and puts the globals back
// afterwards, so that no test inherits another's exit code or frame function.
struct FrameRunTest : ::testing::Test {
    Window window = {};
    void SetUp() override {
        // A window record without a native window: no display is needed, the
        // pump finds nothing to handle and the mouse (0, 0) is off the client area.
        window.flags = WINDOW_OPEN;
        window.client_x = -10000;
        window.client_width = 10;
        window.client_height = 10;
        main_window = &window;
        frames_run = 0;
    }
    void TearDown() override {
        // The window is a member of the fixture and dies with it, so the global pointer must not
        // outlive the test.
        main_window = nullptr;
        frame_exit_code = 0;
        frame_function = state_init_for_tests;
    }
    static FrameFunction state_init_for_tests;
};
// Read during static initialization, before a test can replace the slot, so TearDown restores the
// program's own frame function.
FrameFunction FrameRunTest::state_init_for_tests = frame_function;

TEST_F(FrameRunTest, EachExitOfTheLoop) {
    frame_function = count_frame;
    EXPECT_TRUE(run_frame());
    EXPECT_TRUE(run_frame());
    EXPECT_EQ(frames_run, 2);

    EXPECT_EQ(frame_exit_code, 0);
    frame_function = ask_to_stop;
    EXPECT_FALSE(run_frame()) << "a nonzero result ends the loop";
    EXPECT_EQ(frame_exit_code, 1) << "and is the exit code";

    // Cleared because the previous step left 1, which would hide whether this exit sets a code of
    // its own.
    frame_exit_code = 0;
    frame_function = clear_the_slot;
    EXPECT_FALSE(run_frame()) << "an empty slot after the call ends the loop";
    EXPECT_EQ(frame_exit_code, 0);

    // The slot has to be filled again after clear_the_slot; otherwise the empty slot, not the
    // closed window, could end the loop.
    frame_function = count_frame;
    window.flags = 0;
    EXPECT_FALSE(run_frame()) << "a closed window ends the loop";
    // Two calls of count_frame, one of ask_to_stop and one of clear_the_slot.
    EXPECT_EQ(frames_run, 4) << "no frame function runs once the window is closed";
}

} // namespace
