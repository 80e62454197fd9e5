// End-to-end tests of cards that fit the window: the board inside the client
// area at sizes from small to 4K, drags and drops at each of them, a resize
// in the middle of a drag, F switching fitting in a running game, and the
// fitted faces drawn sharp from the fonts beside the program (resampled,
// softer, without them).
#include "game_fixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>

namespace {

// One slot as the window shows it: the columns where anything but the
// background is drawn, and the lowest such row.
struct SeenSlot {
    int left, right; // inclusive
    int bottom;
};

bool differs_from_background(const Picture &window, const GameArt &art, int x, int y) {
    uint32_t tile = art.tile.pixels[(size_t)(y % art.tile.height) * art.tile.width + x % art.tile.width];
    return (window.pixels[(size_t)y * window.width + x] & 0xFFFFFFu) != (tile & 0xFFFFFFu);
}

// Every run of columns with something drawn, left to right.
std::vector<SeenSlot> seen_slots(const Picture &window, const GameArt &art) {
    std::vector<SeenSlot> slots;
    bool inside = false;
    for (int x = 0; x < window.width; x++) {
        int bottom = -1;
        for (int y = window.height - 1; y >= 0 && bottom < 0; y--)
            if (differs_from_background(window, art, x, y)) bottom = y;
        if (bottom < 0) {
            inside = false;
            continue;
        }
        if (!inside) slots.push_back(SeenSlot{x, x, bottom});
        inside = true;
        slots.back().right = x;
        if (bottom > slots.back().bottom) slots.back().bottom = bottom;
    }
    return slots;
}

std::string slots_text(const std::vector<SeenSlot> &slots) {
    std::string text;
    for (const SeenSlot &s : slots)
        text += "[" + std::to_string(s.left) + ".." + std::to_string(s.right) + " to " + std::to_string(s.bottom) + "] ";
    return text;
}

// The window at this size shows `count` slots apart from each other, of one
// width, every card inside the client area.
bool board_fits(const Picture &window, const std::vector<SeenSlot> &slots, size_t count) {
    if (slots.size() != count) return false;
    int width = slots[0].right - slots[0].left;
    for (const SeenSlot &s : slots)
        if (s.right - s.left != width || s.right >= window.width - 1 || s.bottom >= window.height - 1) return false;
    return true;
}

// The fitted card width for a client size, worked out here on its own: the
// widest card with which the slots and gaps of a tenth of a card fit across,
// and the deal's longest slot (7 cards) fits down at a quarter card's step,
// never below 40 pixels.
int fitted_card_width(const GameArt &art, int width, int height, int slot_count) {
    int by_width = (width - 40) * 10 / (11 * slot_count - 1);
    int by_height = (height - 40) * 4 / (7 + 3) * art.card_width / art.card_height;
    int card = by_width < by_height ? by_width : by_height;
    return card < 40 ? 40 : card;
}

int brightness(uint32_t pixel) {
    return (int)((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) / 3;
}

// The index corners' edge sharpness of the slots' first cards: in each one's
// top fifth and left half, the steepest brightness step between neighbouring
// pixels as a share of the corner's whole range of brightness (ink to
// paper, so that red and black cards count alike), averaged over the slots.
// A blurred glyph spreads its edges over several pixels and the share falls.
double index_edge_sharpness(const Picture &window, const std::vector<SeenSlot> &slots, int card_height) {
    double total = 0;
    for (const SeenSlot &slot : slots) {
        int steepest = 0, darkest = 255, lightest = 0, width = slot.right - slot.left + 1;
        for (int y = 21; y < 20 + card_height / 5; y++)
            for (int x = slot.left + 1; x < slot.left + width / 2; x++) {
                const uint32_t *p = &window.pixels[(size_t)y * window.width + x];
                int here = brightness(*p);
                int across = abs(here - brightness(p[-1])), down = abs(here - brightness(p[-window.width]));
                steepest = std::max(steepest, std::max(across, down));
                darkest = std::min(darkest, here);
                lightest = std::max(lightest, here);
            }
        total += lightest > darkest ? (double)steepest / (lightest - darkest) : 0.0;
    }
    return slots.empty() ? 0 : total / (double)slots.size();
}

// The fonts the faces are drawn with, beside the program under test.
bool copy_card_fonts(const std::string &dir) {
    for (const char *relative : {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"}) {
        std::string bytes = game_read_file(game_program_source_dir(), relative);
        if (bytes.empty() || !game_write_file(dir, relative, bytes.data(), bytes.size())) return false;
    }
    return true;
}

} // namespace

class GameFit : public GameTest {
protected:
    // Taps a key the game ignores until the window shows something new: a
    // press or a release is drawn only in the frame of the next event.
    bool redraw_after(Picture before, Picture *now) {
        for (int attempt = 0; attempt < 30; attempt++) {
            game_press_key(&run, XK_Shift_L);
            if (game_wait_until(&run, now, [&](const Picture &p) { return p.pixels != before.pixels; }, 500))
                return true;
        }
        return false;
    }

    // Waits for a board of `count` fitted slots at width x height.
    // Waits for a board of `count` fitted slots at width x height, with cards
    // of the fitted width.
    bool wait_fitted(int width, int height, size_t count, Picture *window, std::vector<SeenSlot> *slots) {
        int card = fitted_card_width(art, width, height, (int)count);
        bool fitted = game_wait_until(&run, window, [&](const Picture &p) {
            if (p.width != width || p.height != height) return false;
            *slots = seen_slots(p, art);
            return board_fits(p, *slots, count) && (*slots)[0].right - (*slots)[0].left + 1 == card;
        });
        if (!fitted)
            ADD_FAILURE() << width << "x" << height << ", cards " << card << " wide (the window " << window->width
                          << "x" << window->height
                          << "): " << slots_text(*slots);
        return fitted;
    }

    // Lifts the last card of `from`, optionally resizes the window while it is
    // held, and drops it on the marker of the empty slot `to`.
    void drag_last_card(const std::vector<SeenSlot> &slots, int from, int to, int resize_width, int resize_height) {
        Picture before, window;
        ASSERT_TRUE(game_grab(&run, &before));
        const SeenSlot &source = slots[(size_t)from];
        game_move_mouse(&run, (source.left + source.right) / 2, source.bottom - 4);
        ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) { return p.pixels != before.pixels; }))
            << "no hover outline";
        game_button(&run, true);
        Picture lifted;
        ASSERT_TRUE(redraw_after(window, &lifted)) << "the press did not lift the card";
        std::vector<SeenSlot> now = slots;
        if (resize_width > 0) {
            game_resize(&run, resize_width, resize_height);
            ASSERT_TRUE(wait_fitted(resize_width, resize_height, slots.size(), &window, &now));
        }
        const SeenSlot &target = now[(size_t)to];
        game_move_mouse(&run, (target.left + target.right) / 2, 40);
        ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) { return p.pixels != lifted.pixels; }));
        game_button(&run, false);
        Picture dropped;
        ASSERT_TRUE(redraw_after(window, &dropped));
        game_park_mouse(&run);
        std::vector<SeenSlot> after;
        bool moved = game_wait_until(&run, &window, [&](const Picture &p) {
            after = seen_slots(p, art);
            return after.size() == now.size() && after[(size_t)from].bottom < now[(size_t)from].bottom &&
                   after[(size_t)to].bottom == now[(size_t)to].bottom;
        });
        EXPECT_TRUE(moved) << "before " << slots_text(now) << "\n after " << slots_text(after);
        // The card now on the marker: the slot's picture changed.
        bool changed = false;
        for (int y = 20; y < after[(size_t)to].bottom && !changed; y++)
            for (int x = after[(size_t)to].left; x <= after[(size_t)to].right && !changed; x++)
                changed = window.pixels[(size_t)y * window.width + x] != lifted.pixels[0] &&
                          differs_from_background(window, art, x, y) &&
                          window.pixels[(size_t)y * window.width + x] != 0;
        EXPECT_TRUE(changed);
    }
};

TEST_F(GameFit, TheBoardFitsAndPlaysFromSmallWindowsTo4KAndADragOutlivesAResize) {
    ASSERT_TRUE(open_display(4000, 2300, false));
    // Eight dealt slots and five empty ones, one to drop into at each size.
    ASSERT_TRUE(game_write_rules(dir, "fit_cards 1\nempty_slots 5\n"));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, 600, 400));
    ASSERT_TRUE(launch());
    const struct {
        int width, height;
    } sizes[] = {{600, 400}, {840, 600}, {1920, 1080}, {3840, 2160}};
    int widths[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(testing::Message() << sizes[i].width << "x" << sizes[i].height);
        if (i > 0) game_move_resize(&run, 0, 0, sizes[i].width, sizes[i].height);
        game_park_mouse(&run);
        Picture window;
        std::vector<SeenSlot> slots;
        ASSERT_TRUE(wait_fitted(sizes[i].width, sizes[i].height, 13, &window, &slots));
        widths[i] = slots[0].right - slots[0].left + 1;
        drag_last_card(slots, i, 8 + i, 0, 0);
        if (HasFatalFailure()) return;
    }
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
    EXPECT_LT(widths[2], widths[3]);
    EXPECT_GT(widths[3], 250) << "a 4K window has cards several times the atlas's";

    // Lifted at 4K, dropped after the window shrank to 1280 x 720.
    Picture window;
    std::vector<SeenSlot> slots;
    ASSERT_TRUE(wait_fitted(3840, 2160, 13, &window, &slots));
    drag_last_card(slots, 4, 12, 1280, 720);
}

TEST_F(GameFit, FSwitchesFittingInARunningGameAndBackToTheExactBoard) {
    ASSERT_TRUE(open_display(1600, 1000, false));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, 1280, 720));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    Picture window;
    std::vector<SeenSlot> slots;
    for (int round = 0; round < 2; round++) {
        game_press_key(&run, 'f');
        ASSERT_TRUE(wait_fitted(1280, 720, 9, &window, &slots));
        game_press_key(&run, 'f');
        Picture expected = game_render_board(art, board, 1280, 720, false);
        int differences = -1, fx = -1, fy = -1;
        EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) {
            differences = game_count_differences(p, expected, &fx, &fy);
            return differences == 0;
        })) << differences << " pixels differ from the unfitted board, first at " << fx << "," << fy;
    }
}

// At 1920 x 1080 the fitted cards are 191 x 269: drawn from the fonts their
// indices' edges are as steep as the atlas's own; without the fonts the faces
// are the atlas enlarged, softer, and nothing about the fonts is logged.
TEST_F(GameFit, FittedIndicesAreDrawnSharpFromTheFontsAndResampledWithoutThem) {
    ASSERT_TRUE(open_display(2000, 1200, false));
    ASSERT_TRUE(game_write_rules(dir, "fit_cards 1\n"));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, 1920, 1080));
    for (bool fonts : {true, false}) {
        SCOPED_TRACE(fonts ? "with the fonts" : "without the fonts");
        if (fonts) {
            ASSERT_TRUE(copy_card_fonts(dir));
        } else {
            game_stop(&run);
            std::error_code error;
            std::filesystem::remove_all(std::filesystem::path(dir) / "fonts", error);
            ASSERT_FALSE(error);
        }
        ASSERT_TRUE(launch());
        game_park_mouse(&run);
        Picture window;
        std::vector<SeenSlot> slots;
        ASSERT_TRUE(wait_fitted(1920, 1080, 9, &window, &slots));
        double sharpness = index_edge_sharpness(window, slots, 269);
        printf("index edge sharpness at 191 x 269 %s: %.2f\n", fonts ? "drawn" : "resampled", sharpness);
        if (fonts)
            EXPECT_GT(sharpness, 0.75);
        else
            EXPECT_LT(sharpness, 0.55);
        std::string log = game_read_log(dir);
        EXPECT_EQ(log.find("DejaVu"), std::string::npos) << log;
        EXPECT_EQ(log.find(".ttf"), std::string::npos) << log;
    }
}
