// The panels over the board: the glyph pictures read on first use, the
// translucent box with its lines, and what the help, statistics and new-deal
// panels say.
#include "game/panels.h"

#include <string.h>

#include "app/frame_loop.h"
#include "app/log.h"
#include "base/base_str.h"
#include "game/cards.h"
#include "game/commands.h"
#include "game/deal_code.h"
#include "game/history.h"
#include "game/layout.h"
#include "game/rules.h"
#include "game/solver_play.h"
#include "game/statistics.h"
#include "gfx/blit.h"
#include "gfx/picture.h"
#include "os/os.h"

// Turns the rules, counters and clock into lines of text and blends them in a box over pixels
// already drawn, so the board has to be in the target first. draw_open_panel picks a panel by
// open_overlay. That panel fills a local array of lines through next_line and the line_append
// functions, then hands it to draw_text_panel, which measures, shades and draws. Text is rebuilt
// at each call, so there is no cached wording to refresh. The state kept between calls is the
// glyph faces, loaded when text_face_for is first called.
static const u32 PANEL_COLOR = 0xD8101820;
static const i32 PANEL_LINE_HEIGHT = 20;

// Shares its index with face_loaded and text_line_heights. Callers get pointers into this array,
// which stay valid because it is static.
static TextFace faces[TEXT_SIZE_COUNT];
static bool face_loaded[TEXT_SIZE_COUNT];
static bool faces_tried;

// The cut counts bytes, not characters, and one byte is held back for the terminator. length must
// be right on entry, since it gives both the write position and the room left. A full line has
// room 0 and stays as it is.
void line_append(PanelLine *line, const char *text) {
    i32 room = (i32)sizeof line->text - 1 - line->length;
    i32 length = (i32)strlen(text);
    if (length > room) length = room;
    memcpy(line->text + line->length, text, (size_t)length);
    line->length += length;
    line->text[line->length] = '\0';
}

// Digits are written from the end of the buffer backwards, lowest first, so 407 is stored as 7, 0,
// 4 and reads correctly from `at`. The largest 64-bit value has 20 digits, which fits with the
// terminator. The do-while makes zero come out as "0" rather than as nothing.
void line_append_number(PanelLine *line, u64 value) {
    char digits[24];
    i32 at = (i32)sizeof digits - 1;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0);
    line_append(line, digits + at);
}

// Reads every glyph picture once; a missing or unfit one is logged and its size left out.
static void load_faces() {
    // Set before any reading, so a missing picture is tried and logged once instead of at every
    // drawn frame.
    faces_tried = true;
    for (i32 i = 0; i < TEXT_SIZE_COUNT; i++) {
        PanelLine name = {};
        line_append(&name, "fonts/text_");
        line_append_number(&name, (u64)text_line_heights[i]);
        line_append(&name, ".png");
        Str path = program_file_path(Str{name.length, name.text});
        Bitmap picture = {};
        bool loaded = load_picture(&picture, path) == PICTURE_OK;
        os_free_str(&path);
        if (loaded) swap_red_blue(&picture);
        face_loaded[i] = loaded && text_face_from_picture(&faces[i], &picture, text_line_heights[i]);
        // Only a picture that loaded but made no face is released here; after a success its
        // storage is left alone, as the face was built from it.
        if (loaded && !face_loaded[i]) {
            os_free(picture.pixels);
            os_free((void *)picture.runs);
        }
        if (!face_loaded[i]) log_message("[%s] Cannot use the glyph picture %s: panels of that size have no words\n",
                                         "panels", name.text);
    }
}

const TextFace *text_face_for(i32 line_height) {
    if (!faces_tried) load_faces();
    const TextFace *chosen = nullptr;
    for (i32 i = 0; i < TEXT_SIZE_COUNT; i++) {
        if (!face_loaded[i]) continue;
        // The first loaded face is taken whatever its height, which gives the fallback when all
        // are too tall. Later ones replace it only if they are no taller than asked, so the result
        // is the largest fit only while text_line_heights ascends. With heights 10, 20 and 30,
        // asking for 25 gives 20 and asking for 5 gives 10.
        if (!chosen || text_line_heights[i] <= line_height) chosen = &faces[i];
    }
    return chosen;
}

// Lays the panel colour over a rectangle with the exact blend, clipped to target.
static void shade_rect(Bitmap *target, i32 x, i32 y, i32 w, i32 h) {
    // A rectangle wholly outside the target ends up with its start at or past its end, so the
    // loops do nothing.
    i32 x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    i32 x1 = x + w > target->width ? target->width : x + w;
    i32 y1 = y + h > target->height ? target->height : y + h;
    for (i32 row = y0; row < y1; row++) {
        u32 *pixel = target->pixels + (i64)row * target->width;
        for (i32 column = x0; column < x1; column++) pixel[column] = blend_pixel(PANEL_COLOR, pixel[column]);
    }
}

void draw_text_panel(Bitmap *target, const PanelLine *lines, i32 count, i32 line_height) {
    i32 client_width = main_window->client_width, client_height = main_window->client_height;
    // With fitting on, the text follows the screen's density.
    line_height = fitted_screen_pixels(line_height);
    const TextFace *face = text_face_for(line_height);
    // These values stand when there is no face at all: the box is then an empty square two line
    // heights on a side.
    i32 height = line_height, width = 0, margin = line_height;
    // Smaller faces until the panel fits, or the smallest.
    while (face) {
        height = face->line_height;
        margin = height;
        width = 0;
        for (i32 i = 0; i < count; i++) {
            i32 w = text_width(face, lines[i].text);
            if (w > width) width = w;
        }
        // Asking for one pixel less gives the next smaller face. At the smallest, the fallback
        // returns the same face again, and that equality ends the loop even if the panel still
        // does not fit. As an example, the 25 help lines at 20 pixels need 25 * 20 + 2 * 20 = 540
        // pixels of client height.
        const TextFace *smaller = text_face_for(face->line_height - 1);
        bool fits = width + 2 * margin <= client_width && count * height + 2 * margin <= client_height;
        if (fits || smaller == face) break;
        face = smaller;
    }
    i32 box_width = width + 2 * margin, box_height = count * height + 2 * margin;
    // Both can be negative when even the smallest face is too big; shade_rect clips the box.
    i32 x = (client_width - box_width) / 2, y = (client_height - box_height) / 2;
    shade_rect(target, x, y, box_width, box_height);
    if (!face) return;
    for (i32 i = 0; i < count; i++) text_draw(target, face, lines[i].text, x + margin, y + margin + i * height);
}

void draw_text_strip(Bitmap *target, const char *text) {
    const TextFace *face = text_face_for(PANEL_LINE_HEIGHT);
    if (!face) return;
    i32 margin = face->line_height / 2;
    i32 width = text_width(face, text) + 2 * margin, height = face->line_height + 2 * margin;
    i32 x = (main_window->client_width - width) / 2;
    // Leaves two text lines of space between the box and the bottom edge.
    i32 y = main_window->client_height - height - 2 * face->line_height;
    shade_rect(target, x, y, width, height);
    text_draw(target, face, text, x + margin, y + margin);
}

// --- the panels ------------------------------------------------------------------

static PanelLine *next_line(PanelLine *lines, i32 *count, i32 room, const char *text) {
    // When the array is full, the last line is reused and its old text lost, so nothing is written
    // past the end. Raise ROOM when adding lines beyond it. The arrays start uninitialised, so
    // length and terminator must be reset before line_append reads them.
    PanelLine *line = &lines[*count < room ? (*count)++ : room - 1];
    line->length = 0;
    line->text[0] = '\0';
    line_append(line, text);
    return line;
}

static const char *on_off(bool on) { return on ? "on" : "off"; }

static void draw_help_panel(Bitmap *target) {
    enum { ROOM = 32 };
    PanelLine lines[ROOM];
    i32 count = 0;
    next_line(lines, &count, ROOM, "Goal: build King-to-Ace runs of one suit; each leaves the board.");
    next_line(lines, &count, ROOM, "Clear the board to win.");
    next_line(lines, &count, ROOM, "");
    next_line(lines, &count, ROOM, "Drag a card with the cards below it, if they fall in rank,");
    next_line(lines, &count, ROOM, "onto a card one rank higher, or into an empty slot.");
    next_line(lines, &count, ROOM, "R  new deal      F5  the same deal again");
    next_line(lines, &count, ROOM, "Ctrl+Z, Backspace, U  undo      Ctrl+Y, Ctrl+Shift+Z, Shift+U  redo");
    next_line(lines, &count, ROOM, "F1  this help      Tab  progress and statistics");
    next_line(lines, &count, ROOM, "Arrows: the focus   Space or Enter: lift, then Enter drops, Escape puts back");
    next_line(lines, &count, ROOM, "F  cards fitted to the window, or at their own size");
    next_line(lines, &count, ROOM, "H  hint: the next move of a winning line      D  demo: the game plays it");
    next_line(lines, &count, ROOM, "Any key or click closes a panel.");
    next_line(lines, &count, ROOM, "When R asks first: Y or Enter deals, N or Escape plays on.");
    next_line(lines, &count, ROOM, "");
    PanelLine *deck = next_line(lines, &count, ROOM, "Deck: ");
    const struct {
        const char *symbol;
        i32 sets;
    } suits[] = {{"\xE2\x99\xA3", rules.clubs_stacks}, {"\xE2\x99\xA0", rules.spades_stacks},
                 {"\xE2\x99\xA5", rules.hearts_stacks}, {"\xE2\x99\xA6", rules.diamonds_stacks}};
    // All four suits go onto the one deck line, including those with zero sets.
    for (const auto &suit : suits) {
        line_append_number(deck, (u64)suit.sets);
        line_append(deck, "\xC3\x97"); // ×
        line_append(deck, suit.symbol);
        line_append(deck, "  ");
    }
    line_append(deck, "(");
    line_append_number(deck, (u64)deal_card_count());
    line_append(deck, " cards)");
    PanelLine *layout = next_line(lines, &count, ROOM, "Slots: ");
    line_append_number(layout, (u64)rules.filled_slots);
    line_append(layout, " dealt, ");
    line_append_number(layout, (u64)rules.empty_slots);
    line_append(layout, " empty");
    // Fitting is read from fit_cards_on and not from rules.fit_cards, because F can switch it
    // during the run.
    const struct {
        const char *text;
        bool on;
    } flags[] = {
        {"Only a King-led run into an empty slot: ", rules.only_king_into_empty},
        {"Runs only onto their own suit: ", rules.only_same_suit_stacks},
        {"Only one-suit runs can be picked up: ", rules.cannot_move_mixed_suit_stacks},
        {"Finished runs leave only from unbroken slots: ", rules.only_complete_stack_on_empty},
        {"Cards fitted to the window: ", fit_cards_on},
        {"R asks before a new deal: ", rules.confirm_new_deal},
        {"Statistics kept in a file: ", rules.keep_statistics},
        {"The game comes back at the next start: ", rules.resume_game},
        {"Only deals proven winnable: ", rules.winnable_deals_only},
    };
    for (const auto &flag : flags) line_append(next_line(lines, &count, ROOM, flag.text), on_off(flag.on));
    draw_text_panel(target, lines, count, PANEL_LINE_HEIGHT);
}

// A run being dragged still counts, since its cards stay in their slot until move_run; a completed
// run leaves the count when it is taken off.
static i32 cards_on_board() {
    i32 cards = 0;
    for (i32 i = 0; i < slots.count; i++) cards += slot_at(i)->count;
    return cards;
}

static void draw_statistics_panel(Bitmap *target) {
    enum { ROOM = 16 };
    PanelLine lines[ROOM];
    i32 count = 0;
    PanelLine *deal = next_line(lines, &count, ROOM, "Deal ");
    u64 code = 0;
    if (deal_code(&code)) line_append_number(deal, code);
    else line_append(deal, "without a code");
    line_append_number(next_line(lines, &count, ROOM, "Moves made: "), (u64)history.done);
    i32 total_sets = deal_card_count() / 13;
    i32 cards = cards_on_board();
    // Each finished set takes 13 cards off the board: with 52 dealt and 26 left, (52 - 26) / 13 =
    // 2.
    i32 taken_sets = (deal_card_count() - cards) / 13;
    const char *verdict = board_verdict_text();
    line_append(next_line(lines, &count, ROOM, "This board: "), verdict ? verdict : "not asked (H asks the solver)");
    PanelLine *sets = next_line(lines, &count, ROOM, "Sets taken off: ");
    // The floor at zero matters because a negative count cast to u64 would print as a huge number.
    line_append_number(sets, (u64)(taken_sets > 0 ? taken_sets : 0));
    line_append(sets, " of ");
    line_append_number(sets, (u64)total_sets);
    // Time stored from before is added to the time since dealt_at_us, then cut to whole seconds.
    u64 seconds = (current_deal.earlier_us + (os_get_time_microseconds() - current_deal.dealt_at_us)) / 1000000;
    PanelLine *time = next_line(lines, &count, ROOM, "Time on this deal: ");
    line_append_number(time, seconds / 60);
    // Pads the seconds to two digits, so 125 seconds reads 2:05. Minutes do not roll over into
    // hours: 3725 seconds reads 62:05.
    line_append(time, seconds % 60 < 10 ? ":0" : ":");
    line_append_number(time, seconds % 60);
    next_line(lines, &count, ROOM, "");
    PanelLine *games = next_line(lines, &count, ROOM, "Games played: ");
    line_append_number(games, statistics.played);
    line_append(games, "   won: ");
    line_append_number(games, statistics.won);
    line_append(games, " (");
    // Widened before the multiplication so that a large win count cannot overflow. The division
    // rounds down, so 2 wins of 3 show 66, and no games played shows 0 instead of dividing by
    // zero.
    line_append_number(games, statistics.played ? (u64)statistics.won * 100 / statistics.played : 0);
    line_append(games, "%)");
    PanelLine *streak = next_line(lines, &count, ROOM, "Streak: ");
    line_append_number(streak, statistics.current_streak);
    line_append(streak, "   best: ");
    line_append_number(streak, statistics.best_streak);
    PanelLine *fewest = next_line(lines, &count, ROOM, "Fewest moves to a win: ");
    // Zero stands for no record yet and is shown as a dash.
    if (statistics.fewest_moves) line_append_number(fewest, statistics.fewest_moves);
    else line_append(fewest, "\xE2\x80\x93"); // –
    draw_text_panel(target, lines, count, PANEL_LINE_HEIGHT);
}

static void draw_new_deal_question(Bitmap *target) {
    // Exactly as many as the lines below; a fourth would overwrite the answer keys.
    PanelLine lines[3];
    i32 count = 0;
    next_line(lines, &count, 3, "Deal a new game? The moves of this one are lost.");
    next_line(lines, &count, 3, "");
    next_line(lines, &count, 3, "Y or Enter: yes      N or Escape: no");
    draw_text_panel(target, lines, count, PANEL_LINE_HEIGHT);
}

// Any other value of open_overlay draws nothing.
void draw_open_panel(Bitmap *target) {
    if (open_overlay == OVERLAY_HELP) draw_help_panel(target);
    else if (open_overlay == OVERLAY_STATISTICS) draw_statistics_panel(target);
    else if (open_overlay == OVERLAY_NEW_DEAL_QUESTION) draw_new_deal_question(target);
}
