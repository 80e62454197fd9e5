// A soak of the game's rules and the play state's frames, headless: random
// rules and pictures, deals, legal and wild moves, planted King-to-Ace runs
// completed by moves and by mouse drags, boards played down to a win,
// re-deals with R and F5, undos and redos by key and by call, and whole frames
// with random input at random client sizes.
// After every step the board must be the dealt deck less whole one-suit sets,
// every card a card of the deck, the game won exactly when the board is
// empty, a step change the number of cards by 0 or by one whole set, the
// board equal the one its recorded moves give when replayed from the deal (or
// the last planted board), and no frame write outside its back buffer;
// undoing every move must give that board back. TARVISH_SOAK_ACTIONS sets the length
// (50,000 actions by default) and TARVISH_SOAK_SEED the seed (a fresh one by
// default); the seed is printed, and a failure names the seed and action that
// replay it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/input.h"
#include "base/base_memory.h"
#include "game/assets.h"
#include "game/cards.h"
#include "game/commands.h"
#include "game/history.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/solver.h"
#include "game/states.h"
#include "os/os.h"
#include "os/os_back_buffer.h"
#include "tests/unit/seeded_random.h"

namespace {

const u64 DEFAULT_SOAK_ACTIONS = 50000;
const u16 NEW_DEAL_KEY = 'R';
const u16 RESTART_KEY = KEY_F1 + 4; // F5
const i32 CARDS_PER_SET = 13;

// --- back buffer storage with guard bands ---------------------------------------
// The frames draw into storage with known bytes on either side, and the part
// of the storage past the buffer's pixels is filled with them before every
// frame, so that a write outside the buffer shows once the frame is done.
const u32 GUARD_BYTES = 4096;
const u8 GUARD_BYTE = 0xA5;

struct GuardedBlock {
    u8 *start; // the first guard band
    u32 bytes; // what the buffer asked for, between the bands
};
GuardedBlock guarded_block; // the soak's window has the only back buffer

void *guarded_alloc(u32 bytes) {
    u8 *start = (u8 *)malloc((size_t)bytes + 2 * GUARD_BYTES);
    if (!start) return nullptr;
    memset(start, GUARD_BYTE, GUARD_BYTES);
    memset(start + GUARD_BYTES + bytes, GUARD_BYTE, GUARD_BYTES);
    guarded_block = GuardedBlock{start, bytes};
    return start + GUARD_BYTES;
}

void *guarded_grow(void *block, u32 old_bytes, u32 new_bytes) {
    u8 *old_start = block ? (u8 *)block - GUARD_BYTES : nullptr;
    u8 *grown = (u8 *)guarded_alloc(new_bytes);
    if (!grown) return nullptr;
    if (block) memcpy(grown, block, old_bytes);
    free(old_start);
    return grown;
}

void guarded_release(void *block) {
    if (!block) return;
    free((u8 *)block - GUARD_BYTES);
    guarded_block = GuardedBlock{};
}

const BackBufferMemory GUARDED_BACK_BUFFER_MEMORY = {guarded_alloc, guarded_grow, guarded_release};

// The storage right after the buffer's last pixel, up to TAIL_CHECK_BYTES of
// it: the whole of a large block's tail would cost more than the frame.
const u64 TAIL_CHECK_BYTES = 256 * 1024;
void guarded_tail(const Bitmap *buffer, u8 **tail, u64 *bytes) {
    u64 used = buffer->width > 0 && buffer->height > 0 ? (u64)buffer->width * (u64)buffer->height * 4 : 0;
    *tail = guarded_block.start + GUARD_BYTES + used;
    *bytes = used < guarded_block.bytes ? guarded_block.bytes - used : 0;
    if (*bytes > TAIL_CHECK_BYTES) *bytes = TAIL_CHECK_BYTES;
}

// Index of the first byte that is not GUARD_BYTE, or bytes when there is none.
u64 first_changed_byte(const u8 *start, u64 bytes) {
    const u64 guard_word = 0x0101010101010101ull * GUARD_BYTE;
    u64 i = 0;
    for (; i + 8 <= bytes; i += 8) {
        u64 word;
        memcpy(&word, start + i, 8);
        if (word != guard_word) break;
    }
    while (i < bytes && start[i] == GUARD_BYTE) i++;
    return i;
}

void fill_guarded_tail(const Bitmap *buffer) {
    if (!guarded_block.start) return;
    u8 *tail;
    u64 bytes;
    guarded_tail(buffer, &tail, &bytes);
    memset(tail, GUARD_BYTE, (size_t)bytes);
}

// Empty when no byte outside the buffer's pixels has changed.
std::string guard_fault(const Bitmap *buffer) {
    if (!guarded_block.start) return "";
    u8 *tail;
    u64 tail_bytes;
    guarded_tail(buffer, &tail, &tail_bytes);
    const struct {
        const char *name;
        const u8 *start;
        u64 bytes;
    } regions[] = {
        {"before the back buffer", guarded_block.start, GUARD_BYTES},
        {"past the back buffer's pixels", tail, tail_bytes},
        {"after the back buffer's storage", guarded_block.start + GUARD_BYTES + guarded_block.bytes, GUARD_BYTES},
    };
    for (const auto &region : regions) {
        u64 i = first_changed_byte(region.start, region.bytes);
        if (i < region.bytes) {
            char text[160];
            snprintf(text, sizeof(text), "a frame wrote %s (byte %llu of %llu) of a %dx%d buffer", region.name,
                     (unsigned long long)i, (unsigned long long)region.bytes, buffer->width, buffer->height);
            return text;
        }
    }
    return "";
}

// --- pictures -----------------------------------------------------------------------

struct SoakPicture {
    std::vector<u32> pixels;
    Bitmap bitmap;
};

// A picture of random pixels: opaque, cut out or translucent, with the flags that say so.
void make_soak_picture(SoakPicture *picture, SeededRandom *random, i32 width, i32 height) {
    i32 kind = (i32)random_between(random, 0, 2);
    u8 flags = kind == 0 ? 0 : kind == 1 ? BITMAP_HAS_TRANSPARENCY : BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY;
    picture->pixels.resize((size_t)width * height);
    for (u32 &pixel : picture->pixels) {
        u32 bits = (u32)random_next(random);
        u32 alpha = kind == 0 ? 255u : kind == 1 ? (bits >> 31 ? 255u : 0u) : bits >> 24;
        pixel = alpha << 24 | (bits & 0xFFFFFFu);
    }
    picture->bitmap = Bitmap{width, height, picture->pixels.data(), width * height * 4, flags};
}

// --- the board ----------------------------------------------------------------------

// Cards by suit and rank (index 0 of each unused), and their sum.
struct Tally {
    i32 of[5][14];
    i32 total;
};

typedef std::vector<std::vector<Card>> BoardCopy;

BoardCopy copy_board() {
    BoardCopy copy((size_t)slots.count);
    for (i32 s = 0; s < slots.count; s++) {
        Slot *slot = slot_at(s);
        copy[(size_t)s].assign(card_at(slot, 0), card_at(slot, 0) + slot->count);
    }
    return copy;
}

void restore_board(const BoardCopy &copy) {
    for (i32 s = 0; s < slots.count; s++) {
        slot_at(s)->count = 0;
        const std::vector<Card> &cards = copy[(size_t)s];
        if (!cards.empty()) array_push(slot_at(s), sizeof(Card), (i32)cards.size(), cards.data());
    }
}

bool boards_equal(const BoardCopy &a, const BoardCopy &b) {
    if (a.size() != b.size()) return false;
    for (size_t s = 0; s < a.size(); s++) {
        if (a[s].size() != b[s].size()) return false;
        for (size_t j = 0; j < a[s].size(); j++) {
            if (a[s][j].suit != b[s][j].suit || a[s][j].rank != b[s][j].rank) return false;
        }
    }
    return true;
}

// A valid card that a deal can hold: any suit, Ace to King (no Joker).
bool is_deck_card(Card card) { return card_is_valid(card) && card.rank <= KING; }

// Counts the board's cards; names the first one that is no card of a deck.
std::string tally_board(Tally *tally) {
    *tally = Tally{};
    for (i32 s = 0; s < slots.count; s++) {
        Slot *slot = slot_at(s);
        for (i32 j = 0; j < slot->count; j++) {
            Card card = *card_at(slot, j);
            if (!is_deck_card(card)) {
                char text[120];
                snprintf(text, sizeof(text), "slot %d card %d is no card of the deck: suit %d rank %d", s, j,
                         card.suit, card.rank);
                return text;
            }
            tally->of[card.suit][card.rank]++;
            tally->total++;
        }
    }
    return "";
}

Tally deck_of_rules() {
    Tally deck = {};
    const i32 sets[5] = {0, rules.clubs_stacks, rules.spades_stacks, rules.hearts_stacks, rules.diamonds_stacks};
    for (i32 suit = CLUBS; suit <= DIAMONDS; suit++) {
        for (i32 rank = ACE; rank <= KING; rank++) deck.of[suit][rank] = sets[suit];
        deck.total += CARDS_PER_SET * sets[suit];
    }
    return deck;
}

// True when some slot holds a card after the Ace of a one-suit King-to-Ace
// run. Play never makes one (nothing goes on an Ace), so a planted
// arrangement must not either.
bool card_after_complete_run() {
    for (i32 s = 0; s < slots.count; s++) {
        Slot *slot = slot_at(s);
        for (i32 k = 0; k + CARDS_PER_SET < slot->count; k++) {
            Card king = *card_at(slot, k);
            if (king.rank != KING) continue;
            i32 j = 1;
            while (j < CARDS_PER_SET && card_at(slot, k + j)->suit == king.suit &&
                   card_at(slot, k + j)->rank == KING - j)
                j++;
            if (j == CARDS_PER_SET) return true;
        }
    }
    return false;
}

void free_slots() {
    for (i32 i = 0; i < slots.count; i++) {
        if (slot_at(i)->data) os_free(slot_at(i)->data);
    }
    if (slots.data) os_free(slots.data);
    slots = Array{};
}

// --- the run ------------------------------------------------------------------------

struct SoakRun {
    SeededRandom random;
    u64 action;        // the action under way, counted from 0
    const char *doing; // what the step under way does
    std::string fault; // the first fault; the run stops at it
    Tally dealt;       // the deck of the current deal
    Tally before;      // the board before the step under way
    BoardCopy base;    // the board the recorded moves start from
    bool was_won;
    Window window;
    SoakPicture atlas, marker, tile, win;
    u64 starts, deals, frames, take_offs, wins, undos, redos, solver_wins;
};

// The base board with the recorded moves that are not undone made on it again.
BoardCopy replayed_board(SoakRun *run) {
    BoardCopy now = copy_board();
    restore_board(run->base);
    const HistoryMove *moves = (const HistoryMove *)history.moves.data;
    for (i32 i = 0; i < history.done; i++) move_run(moves[i].from_slot, moves[i].card, moves[i].to_slot);
    BoardCopy replayed = copy_board();
    restore_board(now);
    return replayed;
}

// Names the step for a failure message; the name of a failed step stays.
void begin_step(SoakRun *run, const char *doing) {
    if (run->fault.empty()) run->doing = doing;
}

// The checks after every step; new_deal when the step dealt the board anew.
void end_step(SoakRun *run, bool new_deal) {
    if (!run->fault.empty()) return;
    Tally now;
    run->fault = tally_board(&now);
    if (!run->fault.empty()) return;
    char text[200];
    for (i32 suit = CLUBS; suit <= DIAMONDS; suit++) {
        // The board is the deck less whole sets: every rank of a suit short by the same number.
        i32 sets_off = run->dealt.of[suit][ACE] - now.of[suit][ACE];
        for (i32 rank = ACE; rank <= KING; rank++) {
            i32 missing = run->dealt.of[suit][rank] - now.of[suit][rank];
            if (missing == sets_off && missing >= 0 && (!new_deal || missing == 0)) continue;
            snprintf(text, sizeof(text), "suit %d rank %d: %d on the board of %d dealt, %d of its Aces on the board",
                     suit, rank, now.of[suit][rank], run->dealt.of[suit][rank], now.of[suit][ACE]);
            run->fault = text;
            return;
        }
    }
    if (game_won != (now.total == 0)) {
        snprintf(text, sizeof(text), "game_won is %d with %d cards on the board", game_won, now.total);
        run->fault = text;
        return;
    }
    if (new_deal) {
        run->deals++;
    } else {
        i32 change = run->before.total - now.total;
        // Nothing but a whole set of one suit may leave in one step.
        i32 suits_off = 0;
        bool whole_sets = true;
        for (i32 suit = CLUBS; suit <= DIAMONDS; suit++) {
            i32 off = run->before.of[suit][ACE] - now.of[suit][ACE];
            for (i32 rank = ACE; rank <= KING; rank++) whole_sets = whole_sets && run->before.of[suit][rank] - now.of[suit][rank] == off;
            if (off != 0) suits_off += off == 1 || off == -1 ? 1 : 2;
        }
        // An undo may put a whole set back.
        bool one_set = (change == CARDS_PER_SET || change == -CARDS_PER_SET) && suits_off == 1;
        bool sound = whole_sets && ((change == 0 && suits_off == 0) || one_set);
        if (!sound) {
            snprintf(text, sizeof(text), "a step changed the board from %d to %d cards", run->before.total, now.total);
            run->fault = text;
            return;
        }
        if (change == CARDS_PER_SET) run->take_offs++;
        if (game_won && !run->was_won) run->wins++;
    }
    if (new_deal) run->base = copy_board();
    if (history.done > 0 || history.moves.count > 0) {
        if (!boards_equal(copy_board(), replayed_board(run))) {
            run->fault = "the board differs from its recorded moves replayed";
            return;
        }
    }
    run->before = now;
    run->was_won = game_won;
}

void deal(SoakRun *run) {
    begin_step(run, "deal");
    deal_new_game();
    run->dealt = deck_of_rules();
    end_step(run, true);
}

// Random rules within the reader's ranges, with at least one card as the
// reader makes sure; the restrictions go through all sixteen combinations.
RulesConfig random_rules(SoakRun *run) {
    RulesConfig config = default_rules;
    SeededRandom *random = &run->random;
    bool small = random_percent(random, 50);
    i32 most_sets = small ? 2 : 32;
    config.clubs_stacks = (i32)random_between(random, 0, most_sets);
    config.spades_stacks = (i32)random_between(random, 0, most_sets);
    config.hearts_stacks = (i32)random_between(random, 0, most_sets);
    config.diamonds_stacks = (i32)random_between(random, 0, most_sets);
    if (config.clubs_stacks + config.spades_stacks + config.hearts_stacks + config.diamonds_stacks == 0)
        config.clubs_stacks = 1;
    config.filled_slots = (i32)random_between(random, 2, small ? 10 : 32);
    config.empty_slots = (i32)random_between(random, 0, small ? 3 : 32);
    u64 combination = run->starts % 16;
    config.only_king_into_empty = combination & 1;
    config.only_same_suit_stacks = combination & 2;
    config.cannot_move_mixed_suit_stacks = combination & 4;
    config.only_complete_stack_on_empty = combination & 8;
    return config;
}

// What a start of the program sets up, with random rules and pictures: the
// card size from the atlas, the layout steps, the slots and the first deal.
void start_game(SoakRun *run) {
    SeededRandom *random = &run->random;
    free_slots();
    rules = random_rules(run);
    run->starts++;

    // Cards from 0 x 0 (an atlas smaller than its grid) to larger than the shipped ones.
    i32 cell_width = (i32)random_between(random, 0, random_percent(random, 10) ? 3 : 90);
    i32 cell_height = (i32)random_between(random, 0, random_percent(random, 10) ? 3 : 120);
    i32 atlas_width = 14 * cell_width + (i32)random_between(random, cell_width == 0 ? 1 : 0, 13);
    i32 atlas_height = 4 * cell_height + (i32)random_between(random, cell_height == 0 ? 1 : 0, 3);
    make_soak_picture(&run->atlas, random, atlas_width, atlas_height);
    make_soak_picture(&run->marker, random, (i32)random_between(random, 1, 100), (i32)random_between(random, 1, 130));
    make_soak_picture(&run->tile, random, (i32)random_between(random, 16, 128), (i32)random_between(random, 16, 128));
    make_soak_picture(&run->win, random, (i32)random_between(random, 1, 500), (i32)random_between(random, 1, 300));
    card_atlas = &run->atlas.bitmap;
    slot_picture = &run->marker.bitmap;
    background_picture = &run->tile.bitmap;
    win_picture = run->win.bitmap;

    card_width = card_atlas->width / 14;
    card_height = card_atlas->height / 4;
    deal_random_state = (f64)random_between(random, 0, 1000000) + (f64)random_between(random, 0, 99) / 100.0;
    make_slots();
    slot_card_step = (i32)(card_height * 0.25);
    slot_gap = (i32)(card_width * 0.1);
    deal(run);
}

// --- frames -------------------------------------------------------------------------

Event mouse_move_event(i32 x, i32 y) {
    Event event = {};
    event.kind = EVENT_MOUSE_MOVE;
    event.mouse_move = EventMouseMove{x, y};
    return event;
}

Event mouse_button_event(u16 button, u8 clicks, i32 x, i32 y) {
    Event event = {};
    event.kind = EVENT_MOUSE_BUTTON;
    event.mouse_button = EventMouseButton{button, x, y, clicks};
    return event;
}

Event key_event(u16 key, bool down) {
    Event event = {};
    event.kind = EVENT_KEY;
    event.key = EventKey{key, (u8)(down ? 1 : 0)};
    return event;
}

Event wheel_event(i32 x, i32 y, i32 delta) {
    Event event = {};
    event.kind = EVENT_MOUSE_WHEEL;
    event.mouse_wheel = EventMouseWheel{x, y, delta};
    return event;
}

// One frame as the loop runs it: the frame's input reset, the events its
// message step would have delivered, then the play state; one step.
void play_frame(SoakRun *run, const char *doing, const std::vector<Event> &events) {
    begin_step(run, doing);
    input_begin_frame();
    for (Event event : events) {
        event.window = &run->window;
        app_event_callback(&event);
    }
    fill_guarded_tail(&run->window.back_buffer);
    u8 overlay_before = open_overlay;
    state_play();
    run->frames++;
    if (run->fault.empty()) run->fault = guard_fault(&run->window.back_buffer);
    // F5 pressed in this frame dealt again, and R dealt anew, unless a panel
    // took the frame's keys.
    bool restarted = overlay_before == OVERLAY_NONE && (input_state->records[RESTART_KEY].flags & INPUT_PRESSED);
    bool dealt = overlay_before == OVERLAY_NONE && open_overlay == OVERLAY_NONE &&
                 (input_state->records[NEW_DEAL_KEY].flags & INPUT_PRESSED);
    end_step(run, restarted || dealt);
}

// A new client size and place: nothing, a sliver, an ordinary window or far
// more than any back buffer; the back buffer follows ordinary sizes in most
// frames, as the resize events make it, and is left behind otherwise.
void resize_window(SoakRun *run) {
    SeededRandom *random = &run->random;
    Window *window = &run->window;
    i32 width = 0, height = 0;
    switch (random_between(random, 0, 3)) {
    case 0: break;
    case 1:
        width = (i32)random_between(random, 0, 8);
        height = (i32)random_between(random, 0, 8);
        break;
    case 2:
        width = (i32)random_between(random, 0, 1200);
        height = (i32)random_between(random, 0, 900);
        break;
    default:
        width = (i32)random_between(random, 2000, 40000);
        height = (i32)random_between(random, 2000, 40000);
        break;
    }
    window->client_x = (i32)random_between(random, -3000, 3000);
    window->client_y = (i32)random_between(random, -3000, 3000);
    window->client_width = width;
    window->client_height = height;
    if (width <= 1200 && height <= 900 && random_percent(random, 75)) os_size_back_buffer(window, width, height);
}

// A screen point near the client area, now and then anywhere on a large desktop.
void random_point(SoakRun *run, i32 *x, i32 *y) {
    SeededRandom *random = &run->random;
    const Window *window = &run->window;
    if (random_percent(random, 10)) {
        *x = (i32)random_between(random, -40000, 40000);
        *y = (i32)random_between(random, -40000, 40000);
        return;
    }
    *x = window->client_x + (i32)random_between(random, -50, window->client_width + 50);
    *y = window->client_y + (i32)random_between(random, -50, window->client_height + 50);
}

// Any key code but those whose effect comes later from another thread or the
// clock: H and D answer from the solver's worker and the demo moves at a
// person's pace, and F's fitted faces are made by a worker, so what they do
// depends on timing and a seed would no longer replay its run. Their own
// tests drive them; the soak plays the solver's lines itself.
u16 random_key(SeededRandom *random) {
    for (;;) {
        u16 key = (u16)random_between(random, 0, 300);
        if (key != 'H' && key != 'D' && key != 'F') return key;
    }
}

Event random_event(SoakRun *run) {
    SeededRandom *random = &run->random;
    i32 x, y;
    random_point(run, &x, &y);
    i32 kind = (i32)random_between(random, 0, 99);
    if (kind < 50) return mouse_move_event(x, y);
    if (kind < 80) return mouse_button_event(MOUSE_BUTTON_LEFT, (u8)random_between(random, 0, 2), x, y);
    if (kind < 84) return mouse_button_event((u16)random_between(random, MOUSE_BUTTON_MIDDLE, MOUSE_BUTTON_RIGHT),
                                             (u8)random_between(random, 0, 1), x, y);
    if (kind < 88) return key_event(NEW_DEAL_KEY, random_percent(random, 50));
    if (kind < 94) return key_event(random_key(random), random_percent(random, 50));
    return wheel_event(x, y, (i32)random_between(random, -3, 3));
}

void random_frame(SoakRun *run) {
    if (random_percent(&run->random, 10)) resize_window(run);
    std::vector<Event> events((size_t)random_between(&run->random, 0, 4));
    for (Event &event : events) event = random_event(run);
    play_frame(run, "a frame of random input", events);
}

// The screen point of a card of a slot as the frame lays the board out: on
// its visible strip, or anywhere on its face when it is the last card.
void card_point(SoakRun *run, i32 slot, i32 card, i32 *x, i32 *y) {
    SeededRandom *random = &run->random;
    slot_gap = compute_slot_gap(run->window.client_width, slots.count);
    i32 count = slot_at(slot)->count;
    bool last = card >= count - 1;
    *x = run->window.client_x + slot_x(slot) + (i32)random_between(random, 0, card_width);
    *y = run->window.client_y + board_margin_top + card * slot_card_step +
         (i32)random_between(random, 0, last ? card_height : slot_card_step - 1);
}

// A drag of the run from `card` of `from` onto slot `to` with the mouse,
// frame by frame: a press on the card, a few random motions (and now and
// then R), and a release on the slot's last card or marker.
void drag_through_frames(SoakRun *run, i32 from, i32 card, i32 to) {
    SeededRandom *random = &run->random;
    i32 x, y;
    if (input_state->records[INPUT_MOUSE_LEFT].state != 0.0f) {
        random_point(run, &x, &y);
        play_frame(run, "a release before a drag", {mouse_button_event(MOUSE_BUTTON_LEFT, 0, x, y)});
    }
    card_point(run, from, card, &x, &y);
    play_frame(run, "a press to pick up a run", {mouse_move_event(x, y), mouse_button_event(MOUSE_BUTTON_LEFT, 1, x, y)});
    for (i64 i = random_between(random, 0, 2); i > 0; i--) {
        random_point(run, &x, &y);
        std::vector<Event> events = {mouse_move_event(x, y)};
        if (random_percent(random, 3)) events.push_back(key_event(NEW_DEAL_KEY, true));
        play_frame(run, "a motion while dragging", events);
    }
    i32 count = slot_at(to)->count;
    card_point(run, to, count > 0 ? count - 1 : 0, &x, &y);
    play_frame(run, "a release to drop a run", {mouse_move_event(x, y), mouse_button_event(MOUSE_BUTTON_LEFT, 0, x, y)});
    if (input_state->records[NEW_DEAL_KEY].state != 0.0f) play_frame(run, "R released", {key_event(NEW_DEAL_KEY, false)});
}

// --- moves --------------------------------------------------------------------------

// A move as the frame makes it: only a run that can be picked up, only onto a slot that takes it.
void gated_move(SoakRun *run, i32 from, i32 card, i32 to) {
    if (!run_is_movable(from, card) || !can_drop_run(from, card, to)) return;
    if (from == to) {
        if (run->fault.empty()) run->fault = "a run fits its own slot";
        return;
    }
    if (!play_move(from, card, to) && run->fault.empty()) run->fault = "play_move refused a move the rules allow";
}

// The lowest card of the run that can be picked up from the end of a slot; the count when it is empty.
i32 lowest_movable_card(i32 slot) {
    i32 card = slot_at(slot)->count;
    while (card > 0 && run_is_movable(slot, card - 1)) card--;
    return card;
}

// A move the rules allow, found with the game's own tests; false when the
// slots tried have none.
bool find_legal_move(SoakRun *run, i32 *from, i32 *card, i32 *to) {
    SeededRandom *random = &run->random;
    for (i32 attempt = 0; attempt < 4; attempt++) {
        *from = (i32)random_between(random, 0, slots.count - 1);
        i32 count = slot_at(*from)->count;
        if (count == 0) continue;
        *card = (i32)random_between(random, lowest_movable_card(*from), count - 1);
        i32 first = (i32)random_between(random, 0, slots.count - 1);
        for (i32 k = 0; k < slots.count; k++) {
            *to = (first + k) % slots.count;
            if (can_drop_run(*from, *card, *to)) return true;
        }
    }
    return false;
}

void legal_move(SoakRun *run) {
    begin_step(run, "a legal move");
    i32 from, card, to;
    if (find_legal_move(run, &from, &card, &to)) gated_move(run, from, card, to);
    end_step(run, false);
}

// Any slots and cards, in range or not, offered to the game's own tests.
void wild_move(SoakRun *run) {
    SeededRandom *random = &run->random;
    begin_step(run, "a wild move");
    i32 from = (i32)random_between(random, -3, slots.count + 2);
    i32 count = from >= 0 && from < slots.count ? slot_at(from)->count : 20;
    i32 card = (i32)random_between(random, -3, count + 2);
    i32 to = (i32)random_between(random, -3, slots.count + 2);
    gated_move(run, from, card, to);
    end_step(run, false);
}

// move_run itself with a slot or card it does not have, or onto the run's own slot: nothing may change.
void impossible_move(SoakRun *run) {
    SeededRandom *random = &run->random;
    begin_step(run, "a move with impossible indices");
    i32 from = (i32)random_between(random, 0, slots.count - 1);
    i32 card = (i32)random_between(random, 0, 20);
    i32 to = (i32)random_between(random, 0, slots.count - 1);
    switch (random_between(random, 0, 4)) {
    case 0: from = (i32)random_between(random, 0, 1) ? -1 - card : slots.count + card; break;
    case 1: to = (i32)random_between(random, 0, 1) ? -1 - card : slots.count + card; break;
    case 2: card = -1 - card; break;
    case 3: card = slot_at(from)->count + card; break;
    default: to = from; break;
    }
    BoardCopy board = copy_board();
    move_run(from, card, to);
    if (!boards_equal(board, copy_board()) && run->fault.empty()) run->fault = "move_run changed the board for a move it cannot make";
    end_step(run, false);
}

void drag_move(SoakRun *run) {
    SeededRandom *random = &run->random;
    i32 from, card, to;
    if (!random_percent(random, 50) || !find_legal_move(run, &from, &card, &to)) {
        from = (i32)random_between(random, 0, slots.count - 1);
        card = (i32)random_between(random, 0, slot_at(from)->count);
        to = (i32)random_between(random, 0, slots.count - 1);
    }
    drag_through_frames(run, from, card, to);
}

// --- planted runs -------------------------------------------------------------------

void remove_card(Slot *slot, i32 index) {
    memmove(card_at(slot, index), card_at(slot, index + 1), sizeof(Card) * (size_t)(slot->count - index - 1));
    slot->count--;
}

// Takes one card of that suit and rank off the board, looking from a random slot on.
void take_card(SoakRun *run, Suit suit, Rank rank) {
    i32 first = (i32)random_between(&run->random, 0, slots.count - 1);
    for (i32 k = 0; k < slots.count; k++) {
        Slot *slot = slot_at((first + k) % slots.count);
        for (i32 j = slot->count - 1; j >= 0; j--) {
            if (card_at(slot, j)->suit == suit && card_at(slot, j)->rank == rank) {
                remove_card(slot, j);
                return;
            }
        }
    }
}

struct PlantedRun {
    i32 high_slot; // ends with King down to the rank above the split
    i32 low_slot;  // ends with the split's rank down to the Ace
    i32 low_card;  // where that part starts
};

// Rearranges the board, keeping its cards, so that one move of a same-suit
// run completes a King-to-Ace run; clear_high empties the King's slot first,
// which the take-off needs when only runs from a slot's first card count.
// False, with the board as it was, when no suit has a whole set on the board
// or the arrangement would leave a card after a complete run.
bool plant_run(SoakRun *run, bool clear_high, PlantedRun *planted) {
    SeededRandom *random = &run->random;
    Tally now;
    tally_board(&now);
    Suit whole[4];
    i32 whole_count = 0;
    for (Suit suit = CLUBS; suit <= DIAMONDS; suit++) {
        bool all = true;
        for (i32 rank = ACE; rank <= KING; rank++) all = all && now.of[suit][rank] > 0;
        if (all) whole[whole_count++] = suit;
    }
    if (whole_count == 0) return false;
    Suit suit = whole[random_between(random, 0, whole_count - 1)];
    i32 split = (i32)random_between(random, ACE, QUEEN);
    i32 high = (i32)random_between(random, 0, slots.count - 1);
    i32 low = (high + (i32)random_between(random, 1, slots.count - 1)) % slots.count;

    BoardCopy saved = copy_board();
    Slot *high_cards = slot_at(high);
    Slot *low_cards = slot_at(low);
    if (clear_high && high_cards->count > 0) {
        array_push(low_cards, sizeof(Card), high_cards->count, card_at(high_cards, 0));
        high_cards->count = 0;
    }
    for (i32 rank = ACE; rank <= KING; rank++) take_card(run, suit, (Rank)rank);
    for (i32 rank = KING; rank >= ACE; rank--) {
        Card card = {0, suit, (Rank)rank};
        array_push(rank > split ? high_cards : low_cards, sizeof(Card), 1, &card);
    }
    if (card_after_complete_run()) {
        restore_board(saved);
        return false;
    }
    *planted = PlantedRun{high, low, low_cards->count - split};
    // The moves before no longer fit the board; they start again from here.
    history_clear();
    run->base = copy_board();
    return true;
}

// Whether the mouse can reach the cards: the hit test needs a card size and a step.
bool board_can_be_hit() { return card_width > 0 && slot_card_step > 0; }

// A client area wide enough that every slot stands apart, for a drag that must land.
void roomy_window(SoakRun *run) {
    run->window.client_width = slots.count * (card_width + 4) + 2 * board_margin_left;
    run->window.client_height = (i32)random_between(&run->random, 100, 900);
}

// Plants a run and mostly completes it, by a move or by a drag with the mouse.
void plant_and_complete(SoakRun *run) {
    SeededRandom *random = &run->random;
    PlantedRun planted;
    begin_step(run, "planting a run");
    bool ok = plant_run(run, rules.only_complete_stack_on_empty && random_percent(random, 80), &planted);
    end_step(run, false);
    if (!ok || random_percent(random, 20)) return;
    if (board_can_be_hit() && random_percent(random, 50)) {
        roomy_window(run);
        drag_through_frames(run, planted.low_slot, planted.low_card, planted.high_slot);
        return;
    }
    begin_step(run, "completing a planted run");
    gated_move(run, planted.low_slot, planted.low_card, planted.high_slot);
    end_step(run, false);
}

// Plays the board down to nothing, one planted run after another, the last
// through the mouse when it can reach the cards; the game must then be won.
void play_to_win(SoakRun *run) {
    for (i32 round = 0; round <= 4 * 32 && !game_won && run->fault.empty(); round++) {
        PlantedRun planted;
        begin_step(run, "planting a run to win");
        bool ok = plant_run(run, true, &planted);
        end_step(run, false);
        if (!ok) return;
        if (run->before.total == CARDS_PER_SET && board_can_be_hit()) {
            roomy_window(run);
            drag_through_frames(run, planted.low_slot, planted.low_card, planted.high_slot);
        } else {
            begin_step(run, "completing a run to win");
            gated_move(run, planted.low_slot, planted.low_card, planted.high_slot);
            end_step(run, false);
        }
    }
}

// Undos and redos: by their keys in frames, by direct calls, or every move
// undone at once, which must give the base board back.
void undo_and_redo(SoakRun *run) {
    SeededRandom *random = &run->random;
    i64 how = random_between(random, 0, 9);
    if (how < 4) {
        struct Chord {
            u16 modifier, key;
            bool undo;
        };
        const Chord chords[] = {{0, KEY_BACKSPACE, true}, {0, 'U', true}, {KEY_CONTROL, 'Z', true},
                                {KEY_SHIFT, 'U', false}, {KEY_CONTROL, 'Y', false}};
        const Chord &chord = chords[random_between(random, 0, 4)];
        i32 could = chord.undo ? history.done : history.moves.count - history.done;
        // Random frames may have left a modifier held that changes the chord.
        play_frame(run, "the modifiers released", {key_event(KEY_SHIFT, false), key_event(KEY_CONTROL, false)});
        bool panel = open_overlay != OVERLAY_NONE;
        if (chord.modifier) play_frame(run, "a modifier pressed", {key_event(chord.modifier, true)});
        play_frame(run, chord.undo ? "an undo key" : "a redo key", {key_event(chord.key, true)});
        play_frame(run, "the key released", {key_event(chord.key, false)});
        if (chord.modifier) play_frame(run, "the modifier released", {key_event(chord.modifier, false)});
        if (chord.undo) run->undos++;
        else run->redos++;
        i32 left = chord.undo ? history.done : history.moves.count - history.done;
        if (!panel && could > 0 && left != could - 1 && run->fault.empty()) run->fault = "the key did not take one step";
        return;
    }
    // One step per call: each may put back or take off one set.
    if (how < 8) {
        for (i64 n = random_between(random, 1, 6); n > 0; n--) {
            begin_step(run, how < 6 ? "an undo call" : "a redo call");
            if (how < 6 ? undo_move() : redo_move()) {
                if (how < 6) run->undos++;
                else run->redos++;
            }
            end_step(run, false);
        }
        return;
    }
    for (bool undone = true; undone && run->fault.empty();) {
        begin_step(run, "undoing every move");
        undone = undo_move();
        if (undone) run->undos++;
        end_step(run, false);
    }
    if (!boards_equal(copy_board(), run->base) && run->fault.empty()) {
        run->fault = "undoing every move did not give the board back";
    }
}

void new_deal_key(SoakRun *run) {
    i32 x, y;
    random_point(run, &x, &y);
    play_frame(run, "R pressed", {mouse_move_event(x, y), key_event(NEW_DEAL_KEY, true)});
    play_frame(run, "R released", {key_event(NEW_DEAL_KEY, false)});
}

// A line the solver gives for the board must win when played through the game's moves.
void solve_and_play(SoakRun *run) {
    SolverAnswer answer;
    solve_board((const Slot *)slots.data, slots.count, &rules, SolverBudget{0, 64ull << 20, 5000, nullptr}, &answer);
    for (i32 i = 0; answer.result == SOLVE_WINNABLE && i < answer.line.count && run->fault.empty(); i++) {
        SolverMove move = ((SolverMove *)answer.line.data)[i];
        begin_step(run, "a move of the solver's line");
        if (game_won || !run_is_movable(move.from_slot, move.card) ||
            !can_drop_run(move.from_slot, move.card, move.to_slot)) {
            run->fault = "the solver's line holds a move the rules refuse";
        } else {
            gated_move(run, move.from_slot, move.card, move.to_slot);
        }
        end_step(run, false);
    }
    if (answer.result == SOLVE_WINNABLE && !game_won && run->fault.empty()) run->fault = "the solver's line does not win";
    if (answer.result == SOLVE_WINNABLE) run->solver_wins++;
    os_free(answer.line.data);
}

void run_soak(SoakRun *run, u64 actions) {
    for (run->action = 0; run->action < actions; run->action++) {
        i64 pick = random_between(&run->random, 0, 999);
        if (run->action == 0 || pick < 5) start_game(run);
        else if (pick < 15) deal(run);
        else if (pick < 30) new_deal_key(run);
        else if (pick < 330) random_frame(run);
        else if (pick < 450) drag_move(run);
        else if (pick < 650) legal_move(run);
        else if (pick < 770) wild_move(run);
        else if (pick < 850) undo_and_redo(run);
        else if (pick < 880) impossible_move(run);
        else if (pick < 980) plant_and_complete(run);
        else if (pick < 985) play_to_win(run);
        else if (pick < 988) solve_and_play(run);
        else {
            begin_step(run, "a resize");
            resize_window(run);
            end_step(run, false);
        }
        if (!run->fault.empty()) return;
    }
}

// Keeps every global the soak replaces and puts them back afterwards.
class SoakTest : public testing::Test {
protected:
    void SetUp() override {
        saved_rules = rules;
        saved_slots = slots;
        slots = Array{};
        saved_window = main_window;
        saved_pictures[0] = background_picture;
        saved_pictures[1] = slot_picture;
        saved_pictures[2] = card_atlas;
        saved_win = win_picture;
        saved_memory = back_buffer_memory;
        made_input = !input_state;
        if (made_input) input_create();
        for (InputRecord &record : input_state->records) {
            f32 *position_source = record.position_source;
            record = InputRecord{};
            record.position_source = position_source;
        }
        input_state->changed_buttons.count = 0;
        input_state->changed_axes.count = 0;
        back_buffer_memory = &GUARDED_BACK_BUFFER_MEMORY;
    }

    void TearDown() override {
        os_free_back_buffer(&run.window);
        back_buffer_memory = saved_memory;
        free_slots();
        slots = saved_slots;
        rules = saved_rules;
        main_window = saved_window;
        background_picture = saved_pictures[0];
        slot_picture = saved_pictures[1];
        card_atlas = saved_pictures[2];
        win_picture = saved_win;
        game_won = false;
        drag_count = 0;
        needs_redraw = false;
        if (made_input) {
            os_free(input_state->changed_buttons.data);
            os_free(input_state->changed_axes.data);
            os_free(input_state);
            input_state = nullptr;
        }
    }

    SoakRun run = {};
    RulesConfig saved_rules;
    Array saved_slots;
    Window *saved_window;
    Bitmap *saved_pictures[3];
    Bitmap saved_win;
    const BackBufferMemory *saved_memory;
    bool made_input;
};

TEST_F(SoakTest, RandomPlayKeepsEveryCard) {
    u64 actions = environment_number("TARVISH_SOAK_ACTIONS", DEFAULT_SOAK_ACTIONS);
    u64 seed = environment_number("TARVISH_SOAK_SEED", random_fresh_seed());
    printf("soak: seed %llu, %llu actions (TARVISH_SOAK_SEED, TARVISH_SOAK_ACTIONS)\n", (unsigned long long)seed,
           (unsigned long long)actions);
    fflush(stdout);

    run.random = SeededRandom{seed};
    run.window.client_width = 840;
    run.window.client_height = 600;
    os_create_back_buffer(&run.window);
    main_window = &run.window;
    run_soak(&run, actions);

    printf("soak: %llu actions, %llu starts, %llu deals, %llu frames, %llu take-offs, %llu wins, %llu undos, "
           "%llu redos, %llu solver lines won\n",
           (unsigned long long)run.action, (unsigned long long)run.starts, (unsigned long long)run.deals,
           (unsigned long long)run.frames, (unsigned long long)run.take_offs, (unsigned long long)run.wins,
           (unsigned long long)run.undos, (unsigned long long)run.redos, (unsigned long long)run.solver_wins);
    ASSERT_TRUE(run.fault.empty()) << "seed " << seed << ", action " << run.action << " (" << run.doing
                                   << "): " << run.fault << "\nreplay with TARVISH_SOAK_SEED=" << seed
                                   << " TARVISH_SOAK_ACTIONS=" << run.action + 1;
    // A run of some length must have reached the take-offs and wins it is there to try.
    if (actions >= 10000) {
        EXPECT_GT(run.take_offs, 0u);
        EXPECT_GT(run.wins, 0u);
        EXPECT_GT(run.undos, 0u);
        EXPECT_GT(run.redos, 0u);
    }
}

} // namespace
