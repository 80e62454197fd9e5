// Tests of the play state's frames: layout, what is drawn where, and the
// mouse driving a whole drag, read back from a window's back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/input.h"
#include "base/base_memory.h"
#include "game/assets.h"
#include "game/cards.h"
#include "game/keyboard_play.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/states.h"
#include "gfx/blit.h"
#include "os/os.h"

namespace {

// Drives the play state one step at a time against a window that exists only in memory, and checks
// the result in two places: the pixels of the back buffer and the cards in the global slots. The
// fixture swaps the game's global rules, pictures and window for its own and puts them back
// afterwards. A test lays out cards, calls frame() to set mouse and keys and run state_play(),
// then compares pixels with the flat colours the test pictures are made of. The drag state lives
// in globals between frames, so a press, a move and a release must come in that order within one
// test.
const i32 CARD_W = 73;
const i32 CARD_H = 103;
const i32 STEP = 25;
const u32 MARKER_COLOR = 0xFF0000AA;
const u32 MARKER_SPARE_COLOR = 0xFFFF00FF; // marker picture beyond the card-sized part
const u32 WIN_COLOR = 0xFFEE0000;
const u32 OUTLINE_COLOR = 0xFF00FFFF;
const u16 NEW_DEAL_KEY = 'R'; // the input record of the key that deals anew

// Atlas cell (column, row) is one colour naming it; the atlas has a spare
// column and row so that a card outside the 14 x 4 grid would show.
u32 cell_color(i32 column, i32 row) {
    // Column and row are each raised by one and put in the green and red bytes, so every cell gets
    // its own opaque colour: column 2, row 1 gives 0xFF02035A.
    return 0xFF00005Au | (u32)(row + 1) << 16 | (u32)(column + 1) << 8;
}
// Suits and ranks count from 1, atlas cells from 0. A card of rank 15 would therefore land in
// column 14 and one of suit 5 in row 4, the spare cells.
u32 card_color(Suit suit, Rank rank) { return cell_color(rank - 1, suit - 1); }
// A translucent tile, so that blending it instead of copying it changes the bytes.
u32 tile_color(i32 x, i32 y) { return 0x40000033u | (u32)x << 16 | (u32)y << 8; }
// An opaque card pixel as the 0.4 ghost copy leaves it over `below`.
u32 ghost_over(u32 card, u32 below) { return blend_pixel((card & 0x00FFFFFFu) | 102u << 24, below); }

// The bitmap points into the vector beside it, so a Picture must not be copied, nor its pixels
// resized, while the bitmap is in use.
struct Picture {
    std::vector<u32> pixels;
    Bitmap bitmap;
};

template <typename ColorAt>
void make_picture(Picture *picture, i32 width, i32 height, u8 flags, ColorAt color_at) {
    // The resize comes before data() is taken below, because growing the vector can move the
    // pixels.
    picture->pixels.resize((size_t)width * height);
    for (i32 y = 0; y < height; y++) {
        for (i32 x = 0; x < width; x++) picture->pixels[(size_t)y * width + x] = color_at(x, y);
    }
    picture->bitmap = Bitmap{width, height, picture->pixels.data(), width * height * 4, flags};
}

// Nine slots of 73 x 103 cards in an 840 x 600 client area at (100, 50) on
// the screen, drawn into a back buffer of a window that is not open.
class BoardDrawTest : public testing::Test {
protected:
    // Saves the globals before anything changes them, then builds the board, the pictures, the
    // window and the input, in that order where one needs the other.
    void SetUp() override {
        saved_rules = rules;
        saved_window = main_window;
        saved_background = background_picture;
        saved_slot_picture = slot_picture;
        saved_atlas = card_atlas;
        saved_win = win_picture;

        rules = default_rules;
        rules.filled_slots = 8;
        rules.empty_slots = 1;
        // The slots are made after the rules are set: 8 filled and 1 empty give the nine slots the
        // tests count on.
        make_slots();
        card_width = CARD_W;
        card_height = CARD_H;
        slot_card_step = STEP;
        game_won = false;
        drag_count = 0;

        // 15 x 5 cells of card size; dividing a pixel's position by the card size gives its cell,
        // so each cell is one flat colour.
        make_picture(&atlas, 15 * CARD_W, 5 * CARD_H, 0, [](i32 x, i32 y) { return cell_color(x / CARD_W, y / CARD_H); });
        // Seven pixels wider and higher than a card, so a marker drawn at the full size of its
        // picture would show the spare colour beside the slot.
        make_picture(&marker, CARD_W + 7, CARD_H + 7, 0, [](i32 x, i32 y) {
            return x < CARD_W && y < CARD_H ? MARKER_COLOR : MARKER_SPARE_COLOR;
        });
        make_picture(&tile, 16, 16, BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY, tile_color);
        make_picture(&win, 31, 21, 0, [](i32, i32) { return WIN_COLOR; });
        card_atlas = &atlas.bitmap;
        slot_picture = &marker.bitmap;
        background_picture = &tile.bitmap;
        win_picture = win.bitmap;

        window = Window{};
        window.client_x = 100;
        window.client_y = 50;
        window.client_width = 840;
        window.client_height = 600;
        // The client size must be set by now, as the buffer is made for it; tests that want
        // another buffer size free this one and create it again.
        os_create_back_buffer(&window);
        main_window = &window;

        // The input state outlives a single test, so it is created once and its flags are cleared
        // here, lest a key pressed in one test count in the next.
        if (!input_state) input_create();
        for (InputRecord &record : input_state->records) record.flags = 0;
        // Far outside the client area, so no slot is under the mouse. It needs the window position
        // set above and the input state.
        set_mouse(-1000, -1000);
        needs_redraw = false;
    }

    void TearDown() override {
        os_free_back_buffer(&window);
        // Each slot owns its own card storage, which has to go before the array that holds the
        // slots; a slot that never got a card may have none.
        for (i32 i = 0; i < slots.count; i++) {
            if (slot_at(i)->data) os_free(slot_at(i)->data);
        }
        os_free(slots.data);
        slots = Array{};
        rules = saved_rules;
        main_window = saved_window;
        background_picture = saved_background;
        slot_picture = saved_slot_picture;
        card_atlas = saved_atlas;
        win_picture = saved_win;
    }

    void put_cards(i32 slot, std::initializer_list<Card> cards) {
        // Only the count is reset, so the slot keeps its storage and the new cards overwrite the
        // old ones.
        slot_at(slot)->count = 0;
        for (Card card : cards) array_push(slot_at(slot), sizeof(Card), 1, &card);
    }

    // A copy of the whole board as plain numbers, suit in the high byte and rank in the low one,
    // so that boards before and after a move can be compared with ==. The card's first field is
    // left out.
    std::vector<std::vector<u32>> board() {
        std::vector<std::vector<u32>> cards;
        for (i32 i = 0; i < slots.count; i++) {
            cards.emplace_back();
            for (i32 j = 0; j < slot_at(i)->count; j++) {
                Card card = *card_at(slot_at(i), j);
                cards.back().push_back((u32)card.suit << 8 | card.rank);
            }
        }
        return cards;
    }

    // The mouse at (mx, my) in client pixels, given to the table in screen pixels.
    void set_mouse(i32 mx, i32 my) {
        input_state->records[INPUT_MOUSE_POSITION].value[0] = (f32)(mx + window.client_x);
        input_state->records[INPUT_MOUSE_POSITION].value[1] = (f32)(my + window.client_y);
    }

    // One drawn frame with the mouse at (mx, my) and these left-button and R-key flags.
    int frame(i32 mx, i32 my, u8 left_flags = 0, u8 r_flags = 0) {
        set_mouse(mx, my);
        input_state->records[INPUT_MOUSE_LEFT].flags = left_flags;
        input_state->records[NEW_DEAL_KEY].flags = r_flags;
        // Without this state_play() would draw nothing and ignore the input. Tests that ask
        // whether the game redraws by itself call state_play() directly instead.
        needs_redraw = true;
        int result = state_play();
        // Press and release last for one frame only; left set, they would act again in a later
        // direct call of state_play().
        input_state->records[INPUT_MOUSE_LEFT].flags = 0;
        input_state->records[NEW_DEAL_KEY].flags = 0;
        return result;
    }

    u32 pixel(i32 x, i32 y) { return window.back_buffer.pixels[(size_t)y * window.back_buffer.width + x]; }

    RulesConfig saved_rules;
    Window *saved_window;
    Bitmap *saved_background, *saved_slot_picture, *saved_atlas;
    Bitmap saved_win;
    Picture atlas, marker, tile, win;
    Window window;
};

TEST_F(BoardDrawTest, SlotGapSpreadsSlotsAndTruncatesTowardZero) {
    struct Case {
        i32 client_width, slot_count, gap;
    } cases[] = {
        {840, 9, 17}, {697, 9, 0}, {689, 9, -1}, {681, 9, -2}, {200, 2, 14}, {185, 2, -1},
    };
    // The gap is what remains after a margin of 20 on both sides, shared among the spaces between
    // slots: (840 - 40 - 9 * 73) / 8 = 143 / 8, cut to 17. A narrow window makes it negative: (681
    // - 40 - 657) / 8 = -2.
    for (const Case &c : cases) {
        EXPECT_EQ(compute_slot_gap(c.client_width, c.slot_count), c.gap) << c.client_width << " / " << c.slot_count;
    }
    slot_gap = 17;
    // Slots are a card width plus the gap apart, here 73 + 17 = 90, so slot 8 starts at 20 + 8 *
    // 90 = 740.
    EXPECT_EQ(slot_x(0), 20);
    EXPECT_EQ(slot_x(8), 740);
}

TEST_F(BoardDrawTest, FrameWithoutRedrawDrawsAndDealsNothing) {
    put_cards(0, {{0, CLUBS, NUM_9}});
    // A value no picture contains, so a single pixel written by the frame would be noticed.
    std::fill(window.back_buffer.pixels, window.back_buffer.pixels + 840 * 600, 0x12345678u);
    input_state->records[NEW_DEAL_KEY].flags = INPUT_PRESSED;
    needs_redraw = false;
    EXPECT_EQ(state_play(), 0);
    EXPECT_EQ(board()[0], std::vector<u32>{CLUBS << 8 | NUM_9});
    for (i32 i = 0; i < 840 * 600; i++) ASSERT_EQ(window.back_buffer.pixels[i], 0x12345678u) << i;
}

TEST_F(BoardDrawTest, BackgroundTilesAreCopiedAndMarkersTopEverySlot) {
    EXPECT_EQ(frame(-1000, -1000), 0);
    EXPECT_FALSE(needs_redraw);
    EXPECT_EQ(slot_gap, 17);
    // The last three points lie just off the markers: 95 is in the gap after slot 0 (20 to 92),
    // 813 is one past the right edge of slot 8, and 124 is below the markers, which end at row
    // 122.
    const i32 points[][2] = {{0, 0}, {15, 15}, {16, 3}, {17, 200}, {839, 599}, {95, 20}, {813, 122}, {400, 124}};
    for (const auto &p : points) EXPECT_EQ(pixel(p[0], p[1]), tile_color(p[0] % 16, p[1] % 16)) << p[0] << "," << p[1];
    for (i32 i = 0; i < 9; i++) {
        i32 x = 20 + i * 90;
        EXPECT_EQ(pixel(x, 20), MARKER_COLOR) << i;
        EXPECT_EQ(pixel(x + 72, 122), MARKER_COLOR) << i;
        EXPECT_EQ(pixel(x + 73, 20), tile_color((x + 73) % 16, 20 % 16)) << i;
    }
}

TEST_F(BoardDrawTest, NoBackgroundPictureFillsTheBufferGrey) {
    background_picture = nullptr;
    frame(-1000, -1000);
    EXPECT_EQ(pixel(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(pixel(839, 599), 0xFF7F7F7Fu);
    EXPECT_EQ(pixel(20, 20), MARKER_COLOR);
}

TEST_F(BoardDrawTest, CardsStepDownTheirSlotJokersDrawnInvalidCardsSkipped) {
    // The two cards in the middle have a rank and a suit outside the atlas grid. They are not
    // drawn but still take up their steps, so the 3 lies at 20 + 3 * 25 = 95.
    put_cards(2, {{0, HEARTS, JOKER}, {0, HEARTS, 15}, {0, 5, ACE}, {0, CLUBS, NUM_3}});
    const u32 joker = card_color(HEARTS, JOKER);
    const u32 three = card_color(CLUBS, NUM_3);
    const i32 x = 200;
    for (bool ghosts : {false, true}) {
        // Dragging the whole slot leaves all of it as ghosts; the run itself is far off the board.
        drag_count = ghosts ? 4 : 0;
        drag_slot = 2;
        drag_card = 0;
        drag_offset_x = drag_offset_y = 0;
        // Expected colours nest in drawing order: where the 3 covers the joker, its ghost is
        // blended over the joker's ghost, which was itself blended over the marker.
        auto shown = [ghosts](u32 card, u32 below) { return ghosts ? ghost_over(card, below) : card; };
        frame(-1000, -1000);
        const u32 joker_shown = shown(joker, MARKER_COLOR);
        EXPECT_EQ(pixel(x, 20), joker_shown) << ghosts;
        EXPECT_EQ(pixel(x + 1, 46), joker_shown) << ghosts; // the rank 15 card left its place empty
        EXPECT_EQ(pixel(x + 1, 71), joker_shown) << ghosts; // and so did the suit 5 card
        EXPECT_EQ(pixel(x, 95), shown(three, joker_shown)) << ghosts; // three steps down, not one
        EXPECT_EQ(pixel(x + 72, 94), joker_shown) << ghosts;
        EXPECT_EQ(pixel(x + 72, 95 + 102), shown(three, tile_color((x + 72) % 16, (95 + 102) % 16))) << ghosts;
        EXPECT_EQ(pixel(x, 95 + 103), tile_color(x % 16, (95 + 103) % 16)) << ghosts;
    }
}

TEST_F(BoardDrawTest, NarrowWindowOverlapsSlotsLaterOnesOnTop) {
    // The buffer is made anew so that its width matches the narrower client area.
    os_free_back_buffer(&window);
    window.client_width = 681;
    os_create_back_buffer(&window);
    put_cards(0, {{0, CLUBS, NUM_9}});
    put_cards(1, {{0, HEARTS, NUM_9}});
    frame(-1000, -1000);
    EXPECT_EQ(slot_gap, -2);
    // Slot 1 starts at 20 + 73 - 2 = 91 while slot 0 reaches to 92, so columns 91 and 92 belong to
    // both and must show the later slot.
    EXPECT_EQ(pixel(90, 30), card_color(CLUBS, NUM_9));
    EXPECT_EQ(pixel(91, 30), card_color(HEARTS, NUM_9));
    EXPECT_EQ(pixel(92, 30), card_color(HEARTS, NUM_9));
}

TEST_F(BoardDrawTest, ClientLargerThanBackBufferDrawsOnlyWhatFits) {
    // The buffer stays 840 x 600 while the layout uses the client width: the gap becomes 303 / 8 =
    // 37 and slots are 110 apart. Slot 7 at 790 is cut at the buffer's edge and slot 8 at 900 lies
    // wholly outside it, so its card must not be written past a row's end.
    window.client_width = 1000;
    window.client_height = 700;
    put_cards(7, {{0, SPADES, KING}});
    put_cards(8, {{0, SPADES, QUEEN}});
    frame(-1000, -1000);
    EXPECT_EQ(slot_gap, 37);
    EXPECT_EQ(pixel(790, 20), card_color(SPADES, KING));
    EXPECT_EQ(pixel(839, 20), card_color(SPADES, KING));
    EXPECT_EQ(pixel(839, 599), tile_color(839 % 16, 599 % 16));
}

TEST_F(BoardDrawTest, HoverOutlinesOnlyARunThatCanBePickedUp) {
    put_cards(0, {{0, CLUBS, NUM_9}, {0, HEARTS, NUM_8}, {0, SPADES, NUM_7}});
    put_cards(1, {{0, CLUBS, NUM_9}, {0, HEARTS, NUM_7}});
    // Row 50 is in the visible strip of card 1 (45 to 69), so the run starts there and takes in
    // the card below it, 25 + 103 = 128 rows in all. The outline is 3 pixels thick and drawn
    // inward.
    frame(25, 20 + 30);
    // Around cards 1 and 2 of slot 0: x 20, y 45, 73 wide, 128 high.
    const struct {
        i32 x, y;
        u32 color;
    } expected[] = {
        {20, 45, OUTLINE_COLOR},  {92, 47, OUTLINE_COLOR},  {23, 48, card_color(HEARTS, NUM_8)},
        {20, 100, OUTLINE_COLOR}, {22, 100, OUTLINE_COLOR}, {23, 100, card_color(SPADES, NUM_7)},
        {90, 100, OUTLINE_COLOR}, {89, 100, card_color(SPADES, NUM_7)}, {50, 169, card_color(SPADES, NUM_7)},
        {50, 170, OUTLINE_COLOR}, {50, 172, OUTLINE_COLOR}, {50, 173, tile_color(50 % 16, 173 % 16)},
        {20, 44, card_color(CLUBS, NUM_9)},
    };
    for (const auto &e : expected) EXPECT_EQ(pixel(e.x, e.y), e.color) << e.x << "," << e.y;
    EXPECT_EQ(drag_count, 0);

    // The 9 in slot 1 has a 7 on it, which does not continue a run, so hovering over the 9 leaves
    // its corner without an outline.
    frame(115, 25);
    EXPECT_EQ(pixel(110, 20), card_color(CLUBS, NUM_9));
}

TEST_F(BoardDrawTest, OutlineStaysInsideTheBitmap) {
    const i32 guard = 16;
    struct Case {
        Rect rect;
        const char *rows[8];
    } cases[] = {
        {{0, 0, 8, 8}, {"########", "########", "########", "###..###", "###..###", "########", "########", "########"}},
        {{-2, -2, 7, 7}, {"#####...", "#.###...", "#####...", "#####...", "#####...", "........", "........", "........"}},
        {{6, 6, 4, 4}, {"........", "........", "........", "........", "........", "........", "......##", "......##"}},
        {{100, 3, 10, 10}, {"........", "........", "........", "........", "........", "........", "........", "........"}},
    };
    for (const Case &c : cases) {
        // The 8 x 8 target sits between two strips of 16 pixels that must stay zero, which catches
        // writes before its first or after its last pixel. The second case, at -2 with size 7, has
        // edges at -2 to 0 and 2 to 4, leaving only pixel (1, 1) open.
        std::vector<u32> storage(8 * 8 + 2 * guard, 0);
        Bitmap target = {8, 8, storage.data() + guard, 8 * 8 * 4, 0};
        draw_outline(&target, c.rect, OUTLINE_COLOR);
        for (i32 y = 0; y < 8; y++) {
            std::string row;
            for (i32 x = 0; x < 8; x++) row += target.pixels[y * 8 + x] == OUTLINE_COLOR ? '#' : '.';
            EXPECT_EQ(row, c.rows[y]) << "rect " << c.rect.x << "," << c.rect.y << " row " << y;
        }
        for (i32 i = 0; i < guard; i++) {
            EXPECT_EQ(storage[i], 0u);
            EXPECT_EQ(storage[guard + 64 + i], 0u);
        }
    }
}

// Slot 0 holds 10C, slot 1 the run 9H 8S, slot 2 a 5D.
class DragTest : public BoardDrawTest {
protected:
    void SetUp() override {
        // The base set-up makes the slots, so it has to run before cards can be put in them.
        BoardDrawTest::SetUp();
        put_cards(0, {{0, CLUBS, NUM_10}});
        put_cards(1, {{0, HEARTS, NUM_9}, {0, SPADES, NUM_8}});
        put_cards(2, {{0, DIAMONDS, NUM_5}});
    }
};

TEST_F(DragTest, PressDragAndReleaseOverAnAcceptingSlotMovesTheRun) {
    frame(115, 25, INPUT_PRESSED);
    EXPECT_EQ(drag_count, 2);
    EXPECT_EQ(drag_slot, 1);
    EXPECT_EQ(drag_card, 0);
    // The offset is the run's corner minus the mouse, 110 - 115 and 20 - 25. Adding it to a later
    // mouse position keeps the run under the same point of the cursor: 400 - 5 = 395.
    EXPECT_EQ(drag_offset_x, -5);
    EXPECT_EQ(drag_offset_y, -5);
    EXPECT_EQ(pixel(110, 20), OUTLINE_COLOR);

    // Away from every slot the run follows the mouse and ghosts stay behind.
    frame(400, 400);
    EXPECT_EQ(pixel(395, 395), card_color(HEARTS, NUM_9));
    EXPECT_EQ(pixel(395, 420), card_color(SPADES, NUM_8));
    EXPECT_EQ(pixel(395 + 72, 420 + 102), card_color(SPADES, NUM_8));
    u32 first_ghost = ghost_over(card_color(HEARTS, NUM_9), MARKER_COLOR);
    EXPECT_EQ(pixel(111, 21), first_ghost);
    EXPECT_EQ(pixel(111, 46), ghost_over(card_color(SPADES, NUM_8), first_ghost));
    EXPECT_EQ(drag_count, 2);

    // Over a slot that accepts it the run sits at that slot's next free place.
    frame(30, 60);
    // The mouse alone would put the run at (25, 55); instead it snaps to the step after the 10, at
    // (20, 45). This is only a preview, and the cards stay in slot 1 until the release.
    EXPECT_EQ(pixel(20, 45), card_color(HEARTS, NUM_9));
    EXPECT_EQ(pixel(20, 70), card_color(SPADES, NUM_8));
    EXPECT_EQ(slot_at(1)->count, 2);

    frame(30, 60, INPUT_RELEASED);
    EXPECT_EQ(drag_count, 0);
    std::vector<u32> moved = {CLUBS << 8 | NUM_10, HEARTS << 8 | NUM_9, SPADES << 8 | NUM_8};
    EXPECT_EQ(board()[0], moved);
    EXPECT_TRUE(board()[1].empty());

    frame(-1000, -1000);
    EXPECT_EQ(pixel(20, 70), card_color(SPADES, NUM_8));
    EXPECT_EQ(pixel(111, 21), MARKER_COLOR);
}

// The frame that changes the board was drawn before the change; the next one
// draws it again by itself, and after that an idle game draws nothing.
TEST_F(DragTest, FramesThatChangeTheBoardAreDrawnOnceMoreWithoutInput) {
    const u32 first_ghost = ghost_over(card_color(HEARTS, NUM_9), MARKER_COLOR);
    const struct Step {
        const char *name;
        i32 mx, my;
        u8 left;
        bool drawn_again;
        i32 x, y;       // a pixel of the frame drawn by itself afterwards
        u32 color;
    } steps[] = {
        {"hover", 115, 25, 0, false, 0, 0, 0},
        {"pick-up", 115, 25, INPUT_PRESSED, true, 110, 20, card_color(HEARTS, NUM_9)},
        {"drag", 30, 60, 0, false, 0, 0, 0},
        {"drop", 30, 60, INPUT_RELEASED, true, 111, 21, MARKER_COLOR},
        {"release without a drag", -1000, -1000, INPUT_RELEASED, false, 0, 0, 0},
    };
    // The steps build on each other: the drop needs the pick-up before it, so they cannot be
    // reordered or run alone.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        frame(step.mx, step.my, step.left);
        EXPECT_EQ(needs_redraw, step.drawn_again);
        if (!step.drawn_again) continue;
        // The frame of the change itself still shows the board before it.
        if (step.left == INPUT_RELEASED) {
            EXPECT_EQ(pixel(111, 21), first_ghost);
        }
        // Called without frame(), which would force a redraw; here the flag left by the previous
        // frame has to cause the drawing.
        EXPECT_EQ(state_play(), 0);
        EXPECT_EQ(pixel(step.x, step.y), step.color);
        EXPECT_FALSE(needs_redraw);
    }
    EXPECT_EQ(pixel(20, 70), card_color(SPADES, NUM_8)) << "the run sits on the 10";

    std::fill(window.back_buffer.pixels, window.back_buffer.pixels + 840 * 600, 0x12345678u);
    EXPECT_EQ(state_play(), 0);
    EXPECT_EQ(pixel(20, 70), 0x12345678u) << "an idle frame draws nothing";
}

TEST_F(DragTest, ReleaseWhereTheRunCannotGoLeavesTheBoard) {
    const struct {
        const char *name;
        i32 mx, my;
    } places[] = {
        {"its own slot", 115, 30},
        {"a gap", 20 + 80, 30},
        {"above the slots", 115, 10},
        {"a slot that refuses it", 205, 30},
    };
    const auto before = board();
    for (const auto &place : places) {
        // Each place starts with a fresh pick-up, which works only if the previous release left
        // the run in slot 1.
        frame(115, 25, INPUT_PRESSED);
        ASSERT_EQ(drag_count, 2) << place.name;
        frame(place.mx, place.my, INPUT_RELEASED);
        EXPECT_EQ(drag_count, 0) << place.name;
        EXPECT_EQ(board(), before) << place.name;
    }
}

TEST_F(DragTest, PressAndReleaseInOneFrameEndTheDragAtOnce) {
    const auto before = board();
    frame(115, 25, INPUT_PRESSED | INPUT_RELEASED);
    EXPECT_EQ(drag_count, 0);
    EXPECT_EQ(board(), before);
}

TEST_F(DragTest, EmptySlotTakesADroppedRunOverItsMarker) {
    frame(115, 25, INPUT_PRESSED);
    // Slot 3 starts at 290, so the mouse is at x 300 and, at row 120, still over the marker, which
    // ends at row 122.
    frame(20 + 3 * 90 + 10, 20 + 100, INPUT_RELEASED);
    EXPECT_TRUE(board()[1].empty());
    EXPECT_EQ(board()[3].size(), 2u);
}

TEST_F(DragTest, NewDealOnREndsTheDragAndIsDrawnAtOnce) {
    frame(115, 25, INPUT_PRESSED);
    game_won = true;
    frame(-1000, -1000, 0, INPUT_PRESSED);
    EXPECT_EQ(drag_count, 0);
    EXPECT_FALSE(game_won);
    // 52 cards dealt over the eight filled slots: four get 7 and four get 6, and the ninth stays
    // empty.
    const i32 counts[] = {7, 7, 7, 7, 6, 6, 6, 6, 0};
    for (i32 i = 0; i < 9; i++) EXPECT_EQ(slot_at(i)->count, counts[i]) << i;
    // The deal decides which card this is, so it is read from the board. Its colour in the same
    // frame shows that the deal comes before the drawing.
    Card first = *card_at(slot_at(1), 0);
    EXPECT_EQ(pixel(111, 21), card_color(first.suit, first.rank));
}

TEST_F(BoardDrawTest, CompletingTheLastRunWinsAndShowsTheWinPicture) {
    put_cards(0, {});
    // King down to 2 makes twelve cards, one short of a full run; the ace from slot 1 completes
    // it, the run leaves the board and every slot is empty.
    for (i32 rank = KING; rank >= NUM_2; rank--) {
        Card card = {0, SPADES, (Rank)rank};
        array_push(slot_at(0), sizeof(Card), 1, &card);
    }
    put_cards(1, {{0, SPADES, ACE}});
    frame(115, 25, INPUT_PRESSED);
    EXPECT_EQ(pixel(404, 327), tile_color(404 % 16, 327 % 16));
    frame(30, 30, INPUT_RELEASED);
    EXPECT_TRUE(game_won);
    for (i32 i = 0; i < 9; i++) EXPECT_EQ(slot_at(i)->count, 0) << i;

    // x = trunc(420 - 15.5) = 404, y = trunc(477 * 0.45 + 123 - 10.5) = 327,
    // drawn in the next frame without any input.
    EXPECT_TRUE(needs_redraw);
    state_play();
    // The 31 x 21 picture covers columns 404 to 434 and rows 327 to 347. Two opposite corners are
    // checked, then the pixels just outside on each side.
    EXPECT_EQ(pixel(404, 327), WIN_COLOR);
    EXPECT_EQ(pixel(434, 347), WIN_COLOR);
    EXPECT_EQ(pixel(403, 327), tile_color(403 % 16, 327 % 16));
    EXPECT_EQ(pixel(404, 326), tile_color(404 % 16, 326 % 16));
    EXPECT_EQ(pixel(435, 347), tile_color(435 % 16, 347 % 16));
    EXPECT_EQ(pixel(434, 348), tile_color(434 % 16, 348 % 16));
    EXPECT_EQ(pixel(20, 20), MARKER_COLOR);
}

// One frame with a key of keyboard play pressed, the mouse away from the board.
int key_frame(BoardDrawTest *, u16 key) {
    input_state->records[key].flags = INPUT_PRESSED;
    needs_redraw = true;
    int result = state_play();
    input_state->records[key].flags = 0;
    return result;
}

TEST_F(BoardDrawTest, KeyboardPlayLiftsARunOfAnyLengthCarriesItAndDropsOrPutsItBack) {
    keyboard_play = KeyboardPlay{false, 0, 0, false, -1};
    const Card h9 = {0, HEARTS, NUM_9}, s8 = {0, SPADES, NUM_8}, h7 = {0, HEARTS, NUM_7};
    const Card d5 = {0, DIAMONDS, NUM_5}, c10 = {0, CLUBS, NUM_10}, s2 = {0, SPADES, NUM_2};
    put_cards(0, {h9, s8, h7});
    put_cards(1, {d5, c10});
    for (i32 s = 2; s < 8; s++) put_cards(s, {s2});
    put_cards(8, {});
    const auto dealt = board();

    // The first key only shows the focus on the first slot's last card.
    key_frame(this, KEY_RIGHT);
    EXPECT_EQ(keyboard_play.slot, 0);
    EXPECT_EQ(keyboard_play.card, 2);
    EXPECT_EQ(pixel(20, 20 + 2 * STEP), OUTLINE_COLOR);
    // Up takes in the cards above while the run stays one of falling ranks, Down gives them back.
    const struct {
        u16 key;
        i32 card;
    } steps[] = {{KEY_UP, 1}, {KEY_UP, 0}, {KEY_UP, 0}, {KEY_DOWN, 1}, {KEY_UP, 0}};
    for (const auto &step : steps) {
        key_frame(this, step.key);
        EXPECT_EQ(keyboard_play.card, step.card);
    }
    EXPECT_EQ(pixel(20, 20), OUTLINE_COLOR);

    // Lifted, the run goes first to the next slot that takes it: the 10 of slot 1.
    key_frame(this, KEY_SPACE);
    ASSERT_TRUE(keyboard_holds_run());
    EXPECT_EQ(keyboard_play.target, 1);
    EXPECT_EQ(drag_count, 3);
    key_frame(this, KEY_RIGHT);
    EXPECT_EQ(keyboard_play.target, 8) << "the empty slot takes any run";
    EXPECT_EQ(pixel(slot_x(8) + 5, 25), card_color(HEARTS, NUM_9)) << "the drop preview in the empty slot";
    key_frame(this, KEY_RIGHT);
    EXPECT_EQ(keyboard_play.target, 1) << "wrapping past the slots that refuse it";
    // The mouse leaves a run held from the keyboard alone.
    frame(slot_x(8) + 5, 30, INPUT_RELEASED);
    EXPECT_TRUE(keyboard_holds_run());
    EXPECT_EQ(board(), dealt);

    // Escape puts it back; lifted again and dropped with Enter, it moves whole.
    key_frame(this, KEY_ESCAPE);
    EXPECT_FALSE(keyboard_holds_run());
    EXPECT_EQ(drag_count, 0);
    EXPECT_EQ(board(), dealt);
    key_frame(this, KEY_ENTER);
    key_frame(this, KEY_ENTER);
    EXPECT_FALSE(keyboard_holds_run());
    auto moved = dealt;
    moved[0].clear();
    moved[1] = {(u32)DIAMONDS << 8 | NUM_5, (u32)CLUBS << 8 | NUM_10, (u32)HEARTS << 8 | NUM_9,
                (u32)SPADES << 8 | NUM_8, (u32)HEARTS << 8 | NUM_7};
    EXPECT_EQ(board(), moved);
    // The focus follows the run to its new slot.
    EXPECT_EQ(keyboard_play.slot, 1);
    EXPECT_EQ(keyboard_play.card, 2);

    // A card no slot takes shows lifted in its place; Enter then puts it back.
    put_cards(8, {s2});
    for (i32 s = 0; s < 9; s++)
        if (s != 1) put_cards(s, {s2});
    key_frame(this, KEY_LEFT);
    key_frame(this, KEY_SPACE);
    ASSERT_TRUE(keyboard_holds_run());
    EXPECT_EQ(keyboard_play.target, -1);
    const auto stuck = board();
    key_frame(this, KEY_ENTER);
    EXPECT_FALSE(keyboard_holds_run());
    EXPECT_EQ(board(), stuck);
    keyboard_play = KeyboardPlay{false, 0, 0, false, -1};
}

} // namespace
