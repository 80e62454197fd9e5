// Unit tests of the window layer's shared pieces (double-click memory, drop
// buffer, folding of queued messages, window and monitor lists, style table,
// centring).
#include <gtest/gtest.h>

#include "base/base_memory.h"
#include "os/os_shared.h"

#include <string.h>

#include <string>

namespace {

// One button press and the expected answer: `clicks` is 1 for a single press and 2 for the second
// half of a double-click.
struct PressCase {
    const char *what;
    u16 button;
    i32 x, y;
    u32 time_ms;
    u8 clicks;
};

// The limits themselves are already outside: 499 ms and 3 pixels still make a double-click, 500 ms
// or 4 pixels do not.
const DoubleClickRule RULE = {500, 4, 4};

// The rows must run in order, because double_click_register remembers presses from one call to the
// next and the expected answer of a row depends on those before it.
void run_presses(const PressCase *cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const PressCase &c = cases[i];
        EXPECT_EQ(c.clicks, double_click_register(c.button, c.x, c.y, c.time_ms, RULE))
            << c.what << " (button " << c.button << " at " << c.x << "," << c.y << ", t "
            << c.time_ms << ")";
    }
}

// Each group starts long after the previous one, so none sees another's memory.
TEST(DoubleClick, PressSequences) {
    // A double-click uses up the memory, so the third quick press counts as 1 and the fourth as 2
    // again. Buttons are remembered apart: a right press does not break a pair of left ones. A
    // press that comes too late or too far away becomes the new starting point, which is why
    // 3001199 is measured from 3000700. The time difference is taken in 32 bits: 0x54 - 0xFFFFFFF0
    // wraps to 100 ms.
    const PressCase cases[] = {
        {"first press", MOUSE_BUTTON_LEFT, 10, 10, 1000000, 1},
        {"100 ms later, same spot", MOUSE_BUTTON_LEFT, 10, 10, 1000100, 2},
        {"third quick press", MOUSE_BUTTON_LEFT, 10, 10, 1000200, 1},
        {"fourth, 3 px away", MOUSE_BUTTON_LEFT, 13, 7, 1000300, 2},

        {"left", MOUSE_BUTTON_LEFT, 50, 50, 2000000, 1},
        {"right between", MOUSE_BUTTON_RIGHT, 50, 50, 2000050, 1},
        {"left again", MOUSE_BUTTON_LEFT, 50, 50, 2000100, 2},

        {"left", MOUSE_BUTTON_LEFT, 100, 100, 3000000, 1},
        {"4 px right is too far", MOUSE_BUTTON_LEFT, 104, 100, 3000100, 1},
        {"4 px down is too far", MOUSE_BUTTON_LEFT, 104, 104, 3000200, 1},
        {"500 ms is too late", MOUSE_BUTTON_LEFT, 104, 104, 3000700, 1},
        {"499 ms is in time", MOUSE_BUTTON_LEFT, 104, 104, 3001199, 2},

        {"press coordinates are 16-bit", MOUSE_BUTTON_LEFT, 65536 + 5, 5, 4000000, 1},
        {"same 16-bit spot", MOUSE_BUTTON_LEFT, 5, 65536 + 5, 4000100, 2},

        {"256 ms before the clock wraps", MOUSE_BUTTON_RIGHT, 0, 0, 0xFFFFFF00u, 1},
        {"80 ms later, still before", MOUSE_BUTTON_RIGHT, 0, 0, 0xFFFFFF50u, 2},
        {"before the wrap", MOUSE_BUTTON_RIGHT, 0, 0, 0xFFFFFFF0u, 1},
        {"100 ms later, after the wrap", MOUSE_BUTTON_RIGHT, 0, 0, 0x00000054u, 2},
    };
    run_presses(cases, sizeof(cases) / sizeof(cases[0]));
}

// The memory starts empty: an early press at the origin is no double-click.
// The middle button is used by no other test.
TEST(DoubleClick, FirstPressNearOriginIsSingle) {
    // Were a zeroed memory taken for a press at (0, 0) and time 0, this one would be 100 ms later
    // on the same spot and count as 2. That shows only while the button has never been pressed in
    // this process.
    const PressCase cases[] = {
        {"first ever middle press", MOUSE_BUTTON_MIDDLE, 0, 0, 100, 1},
        {"second", MOUSE_BUTTON_MIDDLE, 1, 1, 200, 2},
    };
    run_presses(cases, sizeof(cases) / sizeof(cases[0]));
}

// The list is a row of NUL-ended strings closed by one more NUL, so its end is the first place
// with two NULs together. For "/x" the loop stops at 2 and 4 bytes are returned. The buffer must
// hold such a pair; a list without paths may have a single NUL, so it is not read with this
// function.
std::string drop_bytes(const char *buffer) {
    // Up to and including the closing pair of NULs.
    size_t length = 0;
    while (buffer[length] || buffer[length + 1]) length++;
    return std::string(buffer, length + 2);
}

TEST(DropBuffer, LayoutReuseAndGrowth) {
    // Start as a process that has seen no drop yet.
    if (drop_buffer.bytes) os_free(drop_buffer.bytes);
    // The capacities checked below are exact and hold only when growth starts from an empty
    // buffer.
    drop_buffer = {};
    const char *two[] = {"/home/a/b.txt", "/c.png"};
    char *first = drop_buffer_fill(two, 2);
    // The length is given because a std::string made from a plain literal stops at its first NUL:
    // 13 + 1 + 6 + 1 + 1 = 22 bytes.
    EXPECT_EQ(std::string("/home/a/b.txt\0/c.png\0\0", 22), drop_bytes(first));
    // Room is reckoned as 4 bytes a character plus 2 for each path, and 1 for the closing NUL: 1 +
    // 54 + 26 = 81.
    EXPECT_EQ(1u + (13 * 4 + 2) + (6 * 4 + 2), drop_buffer.capacity);

    const char *one[] = {"/x"};
    // This list needs 1 + 2 * 4 + 2 = 11 bytes, well within 81, so the storage stays. The earlier
    // list is overwritten, which means a returned pointer is good only until the next fill.
    char *second = drop_buffer_fill(one, 1);
    EXPECT_EQ(first, second) << "a smaller list reuses the buffer";
    EXPECT_EQ(81u, drop_buffer.capacity);
    EXPECT_EQ(std::string("/x\0\0", 4), drop_bytes(second));

    // 40 characters, one of them two bytes in UTF-8 but one UTF-16 unit.
    const char *long_path[] = {"/\xc3\xa9/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    // Needs 1 + 160 + 2 = 163 bytes, more than 81, so the buffer has to grow. The size counts 40
    // characters, not the 41 bytes of the UTF-8 text, while the text comes out with its bytes
    // unchanged.
    char *third = drop_buffer_fill(long_path, 1);
    EXPECT_EQ(1u + 40 * 4 + 2, drop_buffer.capacity);
    EXPECT_EQ(std::string(long_path[0]) + std::string("\0\0", 2), drop_bytes(third));

    EXPECT_EQ(0, drop_buffer_fill(nullptr, 0)[0]) << "an empty list is one NUL";
}

// `kind` is the message being judged and `next` the one right behind it. `close_behind` tells
// whether a close waits somewhere later, so it can be true while `next` is something else.
struct QueuedCase {
    const char *what;
    QueuedKind kind, next;
    bool close_behind;
    bool dropped;
};

TEST(QueuedMessages, OnlyTheLastOfAPileCountsAndNothingButMovesWaitsForAClose) {
    // Without a close, a motion, resize or exposure is dropped just when the next message is of
    // the same kind, so order against other messages is kept. With a close waiting, presses,
    // motions and exposures go whatever follows, but the last resize of a pile stays, as do
    // protocol and close messages.
    const QueuedCase cases[] = {
        {"a motion behind a motion", QUEUED_MOTION, QUEUED_MOTION, false, true},
        {"a resize behind a resize", QUEUED_GEOMETRY, QUEUED_GEOMETRY, false, true},
        {"an exposure behind an exposure", QUEUED_EXPOSURE, QUEUED_EXPOSURE, false, true},
        {"the last motion", QUEUED_MOTION, QUEUED_NONE, false, false},
        {"a motion before a press", QUEUED_MOTION, QUEUED_INPUT, false, false},
        {"a motion before a resize", QUEUED_MOTION, QUEUED_GEOMETRY, false, false},
        {"a resize before a motion", QUEUED_GEOMETRY, QUEUED_MOTION, false, false},
        {"an exposure before a motion", QUEUED_EXPOSURE, QUEUED_MOTION, false, false},
        {"a press behind a press", QUEUED_INPUT, QUEUED_INPUT, false, false},
        {"protocol behind protocol", QUEUED_OTHER, QUEUED_OTHER, false, false},
        {"a close behind a close", QUEUED_CLOSE, QUEUED_CLOSE, false, false},

        {"a press before a close", QUEUED_INPUT, QUEUED_CLOSE, true, true},
        {"a press further before a close", QUEUED_INPUT, QUEUED_INPUT, true, true},
        {"a motion before a close", QUEUED_MOTION, QUEUED_CLOSE, true, true},
        {"an exposure before a close", QUEUED_EXPOSURE, QUEUED_NONE, true, true},
        {"the last resize before a close", QUEUED_GEOMETRY, QUEUED_CLOSE, true, false},
        {"a resize before protocol, then a close", QUEUED_GEOMETRY, QUEUED_OTHER, true, false},
        {"a resize behind which another waits for the close", QUEUED_GEOMETRY, QUEUED_GEOMETRY, true, true},
        {"protocol before a close", QUEUED_OTHER, QUEUED_CLOSE, true, false},
        {"a close behind which a later one waits", QUEUED_CLOSE, QUEUED_INPUT, true, false},
    };
    for (const QueuedCase &c : cases) {
        EXPECT_EQ(c.dropped, queued_message_dropped(c.kind, c.next, c.close_behind)) << c.what;
    }
}

// Swaps the global list for an empty one, so growth starts from capacity 0. The saved copy shares
// the old array's pointer, hence that array must stay alive until TearDown puts it back.
struct WindowListTest : testing::Test {
    WindowList saved;
    void SetUp() override {
        saved = window_list;
        window_list = WindowList{};
    }
    void TearDown() override {
        // Must come before the restore, which would lose the pointer. It frees the array of
        // pointers alone; the windows are locals of the test.
        os_free(window_list.windows);
        window_list = saved;
    }
};

TEST_F(WindowListTest, GrowsFromFourByDoublingAndRemovesInOrder) {
    Window windows[5] = {};
    for (int i = 0; i < 5; i++) {
        // Made-up handles 100 to 104 will do, as the lookup just has to tell them apart; 99 is
        // then a handle that no window has.
        windows[i].handle = (void *)(uintptr_t)(100 + i);
        window_list_add(&windows[i]);
        EXPECT_EQ(i < 4 ? 4 : 8, window_list.capacity) << "after " << i + 1 << " windows";
    }
    EXPECT_EQ(&windows[3], window_list_find((void *)(uintptr_t)103));
    EXPECT_EQ(nullptr, window_list_find((void *)(uintptr_t)99));

    window_list_remove(&windows[1]);
    window_list_remove(&windows[1]); // a second removal changes nothing
    // An ASSERT, because the loop below reads four entries and would go past the end of a shorter
    // list. The count is 4, not 3, since removing a window that is no longer listed does nothing.
    ASSERT_EQ(4, window_list.count);
    Window *expected[] = {&windows[0], &windows[2], &windows[3], &windows[4]};
    for (int i = 0; i < 4; i++) EXPECT_EQ(expected[i], window_list.windows[i]) << "entry " << i;
    EXPECT_EQ(nullptr, window_list_find((void *)(uintptr_t)101));
}

TEST(WindowStyle, FromFlags) {
    // Comparing rows shows the rules: hidden takes 0x10000000 off, fixed size takes 0x00040000 off
    // the framed style, and borderless or popup replaces the frame with 0x80000000. Fixed size
    // changes nothing once the frame is gone.
    struct {
        u16 flags;
        u32 extended_in;
        u32 style, extended;
    } cases[] = {
        {0, 0, 0x10CF0000, 0},
        {WINDOW_BORDERLESS | WINDOW_HIDDEN, 0, 0x80000000, 0},
        {WINDOW_POPUP, 0, 0x90000000, 0},
        {WINDOW_FIXED_SIZE, 0, 0x10CB0000, 0},
        {WINDOW_FIXED_SIZE | WINDOW_BORDERLESS, 0, 0x90000000, 0},
        {WINDOW_HIDDEN | WINDOW_TOPMOST | WINDOW_APP | WINDOW_TOOL | WINDOW_COLOR_KEY |
             WINDOW_CLICK_THROUGH,
         0, 0x00CF0000, 0x8 | 0x40000 | 0x80 | 0x80000 | 0x20},
        {WINDOW_TOPMOST, 0x1, 0x10CF0000, 0x9},
    };
    for (const auto &c : cases) {
        // The style starts as junk because it must be overwritten whole. The extended style is
        // added to instead: 0x1 going in with the topmost flag comes out as 0x9.
        u32 style = 0xDEADBEEF, extended = c.extended_in;
        os_window_style_from_flags(c.flags, &style, &extended);
        EXPECT_EQ(c.style, style) << "flags 0x" << std::hex << c.flags;
        EXPECT_EQ(c.extended, extended) << "flags 0x" << std::hex << c.flags;
    }
}

TEST(Placement, CenterPosition) {
    // Both sizes are halved before subtracting, each rounded down. The first row shows it: 1040 /
    // 2 - 639 / 2 = 520 - 319 = 201, whereas halving the difference of 401 would give 200. A
    // window larger than the work area gets a negative position and is not pushed back to 0.
    struct {
        i32 work_width, work_height, outer_width, outer_height, x, y;
    } cases[] = {
        {1920, 1040, 856, 639, 532, 201},
        {1921, 1041, 841, 601, 540, 220},
        {1920, 1040, 2001, 1201, -40, -80},
    };
    for (const auto &c : cases) {
        i32 x = 0, y = 0;
        center_position(c.work_width, c.work_height, c.outer_width, c.outer_height, &x, &y);
        EXPECT_EQ(c.x, x) << c.outer_width << "x" << c.outer_height << " on " << c.work_width;
        EXPECT_EQ(c.y, y) << c.outer_width << "x" << c.outer_height << " on " << c.work_height;
    }
}

// The same swap as for windows, but this array holds the records themselves, so freeing it frees
// them too.
struct MonitorListTest : testing::Test {
    MonitorList saved;
    void SetUp() override {
        saved = monitor_list;
        monitor_list = MonitorList{};
    }
    void TearDown() override {
        os_free(monitor_list.monitors);
        monitor_list = saved;
    }
};

TEST_F(MonitorListTest, NinthMonitorDoublesCapacityKeepingRecords) {
    // The returned pointer leads into the array, so it is used at once and not kept: a later add
    // may move the records when the array grows.
    for (int i = 0; i < 8; i++) monitor_list_add()->x = 1000 + i;
    EXPECT_EQ(8, monitor_list.capacity);
    Monitor *ninth = monitor_list_add();
    EXPECT_EQ(16, monitor_list.capacity);
    EXPECT_EQ(9, monitor_list.count);
    EXPECT_EQ(0, ninth->x) << "records start zero-filled";
    for (int i = 0; i < 8; i++) EXPECT_EQ(1000 + i, monitor_list.monitors[i].x);
}

// A refresh rate below 2 becomes 60 with a warning. If either side of the size is 0, both are
// taken from the rectangle: in the last row the height of 600 is replaced by 0 as well. Falling
// back to the rectangle is silent; a warning comes when that has no size either.
TEST(MonitorFallbacks, RefreshRateSizeAndInfo) {
    struct {
        const char *what;
        i32 refresh_rate, width, height, rect_width, rect_height;
        i32 expected_rate, expected_width, expected_height;
        const char *output;
    } cases[] = {
        {"rate 1", 1, 800, 600, 800, 600, 60, 800, 600,
         "* WARNING * Failed to get monitor refresh rate. Defaulting to 60.\n"},
        {"rate 2 stays", 2, 800, 600, 800, 600, 2, 800, 600, ""},
        {"mode unknown", 0, 0, 0, 1024, 768, 60, 1024, 768,
         "* WARNING * Failed to get monitor refresh rate. Defaulting to 60.\n"},
        {"no size anywhere", 75, 0, 600, 0, 0, 75, 0, 0,
         "* WARNING * Failed to get monitor size.\n"},
    };
    for (const auto &c : cases) {
        Monitor monitor = {};
        monitor.refresh_rate = c.refresh_rate;
        monitor.width = c.width;
        monitor.height = c.height;
        // gtest allows one stdout capture at a time, so each round must end its own with
        // GetCapturedStdout before the next begins.
        testing::internal::CaptureStdout();
        monitor_apply_fallbacks(&monitor, c.rect_width, c.rect_height);
        fflush(stdout);
        EXPECT_EQ(c.output, testing::internal::GetCapturedStdout()) << c.what;
        EXPECT_EQ(c.expected_rate, monitor.refresh_rate) << c.what;
        EXPECT_EQ(c.expected_width, monitor.width) << c.what;
        EXPECT_EQ(c.expected_height, monitor.height) << c.what;
    }

    // The work area falls back to the monitor's own position, which may be negative, with no size.
    // The 99 is there to show that an older width is cleared and not left standing.
    Monitor monitor = {};
    monitor.x = -1280;
    monitor.y = 40;
    monitor.work_width = 99;
    testing::internal::CaptureStdout();
    monitor_info_unavailable(&monitor);
    fflush(stdout);
    EXPECT_EQ("* WARNING * Failed to get monitor info (name, inner bounds, primary status).\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(-1280, monitor.work_x);
    EXPECT_EQ(40, monitor.work_y);
    EXPECT_EQ(0, monitor.work_width);
    EXPECT_EQ(0, monitor.work_height);
}

} // namespace
