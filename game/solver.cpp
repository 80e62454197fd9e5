// The solver: a depth-first search over the moves the mouse can make, in the
// order a cost puts them, with a table of every position met so that each is
// searched once. Positions are stored whole, with their slots sorted, so two
// boards that differ only in the order of their slots (equal slots and empty
// slots included) are one position; a board is called lost only when the
// table holds every position reachable from it. The table outlives the
// restarts of a solve: a position each search proves lost (its strongly
// connected part of the move graph searched whole, without a win) is never
// searched again.
#include "game/solver.h"

#include <string.h>

#include <algorithm>

#include "os/os.h"

namespace {

const i32 SOLVER_MAX_SLOTS = 64;
const i32 SOLVER_MAX_CARDS = 4 * 32 * 13;
const u32 ARENA_CHUNK_BYTES = 1u << 20;
const u32 TABLE_FIRST_SIZE = 1u << 14;

// A card as one byte: (suit - 1) * 13 + rank, 1 to 52; 0 separates slots in a stored position.
u8 card_rank(u8 code) { return (u8)((code - 1) % 13 + 1); }
u8 card_suit(u8 code) { return (u8)((code - 1) / 13 + 1); }

bool continues(u8 previous, u8 next, bool same_suit) {
    return card_rank(next) + 1 == card_rank(previous) && (!same_suit || card_suit(next) == card_suit(previous));
}

u64 mix64(u64 z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct ScoredMove {
    SolverMove move;
    i32 score;
};

// One position on the search path: its moves, the next one to try, and how to
// take back the move being tried from it.
struct Frame {
    i32 moves_begin;
    i32 moves_end;
    i32 next;
    SolverMove applied;
    i32 moved;         // cards the applied move carried
    i32 removed_at;    // where a run was taken off the receiving slot, or -1
    i32 removed_count; // cards taken off, kept on the undo stack
    u32 ref;           // the position's entry in the table
    u32 low;           // the lowest visit number met from here on the path (Tarjan's low link)
};

// A stored position begins with its mark: LOST, or the visit number the
// search that last reached it gave it.
const u32 MARK_LOST = 0xFFFFFFFFu;

struct Search {
    RulesConfig rules;
    i32 slot_count;
    i32 capacity; // cards a slot can hold: every card of the board
    i32 count[SOLVER_MAX_SLOTS];
    u8 *cards;         // slot_count rows of capacity
    u64 *prefix_hash;  // slot_count rows of capacity + 1: the hash of each slot's first i cards
    u64 position_hash; // sum of the non-empty slots' hashes, so the slots' order does not count
    i32 cards_left;

    // The table: open addressing on the hash, each entry pointing at the stored position.
    u64 *table_hash;
    u32 *table_ref; // 0: free; else 1 + chunk * ARENA_CHUNK_BYTES + offset
    u32 table_size;
    i64 positions; // entries in the table
    Array chunks;  // of u8 *
    u32 chunk_used;

    // Visit numbers: those from pass_start on belong to the current search,
    // and such a position not yet lost is on the stack of open positions.
    u32 next_visit;
    u32 pass_start;
    i64 pass_positions; // positions the current search has reached
    Array open_refs;    // of u32: Tarjan's stack of positions whose part is not finished
    u32 visited_ref;    // the entry visit_position found or made
    u32 visited_mark;

    Array frames;     // of Frame
    Array moves;      // of ScoredMove
    Array undo_cards; // of u8

    u8 *first_cards; // the board as given, for replaying lines
    i32 first_count[SOLVER_MAX_SLOTS];
    i32 first_cards_left;

    u8 *key; // the current position, sorted, as it would be stored
    i32 key_length;

    u64 noise_seed; // 0: moves in plain cost order; else the costs are shaken by it

    u64 bytes;
    u64 peak_bytes;
    u64 max_bytes;
    bool out_of_memory;
};

u8 *slot_cards(Search *search, i32 slot) { return search->cards + (i64)slot * search->capacity; }
u8 card_of(Search *search, i32 slot, i32 index) { return slot_cards(search, slot)[index]; }
u64 *slot_hashes(Search *search, i32 slot) { return search->prefix_hash + (i64)slot * (search->capacity + 1); }

void note_bytes(Search *search, i64 change) {
    search->bytes += change;
    if (search->bytes > search->peak_bytes) search->peak_bytes = search->bytes;
}

// Memory the search may still take; false (and out of memory) when `size` more would pass the budget.
bool may_take(Search *search, u64 size) {
    if (search->bytes + size <= search->max_bytes) return true;
    search->out_of_memory = true;
    return false;
}

// Grows an array by n elements within the budget; null when it may not.
void *push_within_budget(Search *search, Array *array, i32 element_size, i32 n, const void *source) {
    i32 old_capacity = array->capacity;
    if (array->count + n > old_capacity) {
        // Growing at most doubles the storage, or adds the n elements.
        i64 wanted = (i64)(array->count + n) * element_size;
        if (!may_take(search, (u64)wanted)) return nullptr;
    }
    void *last = array_push(array, element_size, n, source);
    if (!last) {
        search->out_of_memory = true;
        return nullptr;
    }
    note_bytes(search, (i64)(array->capacity - old_capacity) * element_size);
    return last;
}

// --- the board --------------------------------------------------------------------

// The hash of a slot's cards from `from` to its end, after they changed.
void rehash_slot(Search *search, i32 slot, i32 from) {
    u64 *hashes = slot_hashes(search, slot);
    u8 *cards = slot_cards(search, slot);
    for (i32 i = from; i < search->count[slot]; i++) hashes[i + 1] = mix64(hashes[i] * 31 + cards[i]);
}

u64 slot_hash(Search *search, i32 slot) {
    return search->count[slot] ? slot_hashes(search, slot)[search->count[slot]] : 0;
}

// Puts n cards at the end of a slot.
void append_cards(Search *search, i32 slot, const u8 *source, i32 n) {
    search->position_hash -= slot_hash(search, slot);
    memcpy(slot_cards(search, slot) + search->count[slot], source, (size_t)n);
    i32 from = search->count[slot];
    search->count[slot] += n;
    rehash_slot(search, slot, from);
    search->position_hash += slot_hash(search, slot);
}

void cut_slot(Search *search, i32 slot, i32 new_count) {
    search->position_hash -= slot_hash(search, slot);
    search->count[slot] = new_count;
    search->position_hash += slot_hash(search, slot);
}

// Where the game would take a completed King-to-Ace run off the slot, or -1:
// the same scan as take_off_complete_run.
i32 complete_run_start(Search *search, i32 slot) {
    const u8 *cards = slot_cards(search, slot);
    bool chain_open = false;
    i32 king = 0;
    for (i32 i = 0; i < search->count[slot]; i++) {
        if (card_rank(cards[i]) == KING) {
            chain_open = true;
            king = i;
            continue;
        }
        if (chain_open && continues(cards[i - 1], cards[i], true)) {
            if (card_rank(cards[i]) == ACE) return king;
            continue;
        }
        chain_open = false;
        if (search->rules.only_complete_stack_on_empty) return -1;
    }
    return -1;
}

// Makes the move as move_run does and records in the frame how to take it back;
// false when the undo stack could not grow (nothing is changed then).
bool apply_move(Search *search, Frame *frame, SolverMove move) {
    i32 moved = search->count[move.from_slot] - move.card;
    append_cards(search, move.to_slot, slot_cards(search, move.from_slot) + move.card, moved);
    cut_slot(search, move.from_slot, move.card);
    frame->applied = move;
    frame->moved = moved;
    frame->removed_at = complete_run_start(search, move.to_slot);
    frame->removed_count = 0;
    if (frame->removed_at >= 0) {
        i32 removed = search->count[move.to_slot] - frame->removed_at;
        if (!push_within_budget(search, &search->undo_cards, 1, removed,
                                slot_cards(search, move.to_slot) + frame->removed_at)) {
            append_cards(search, move.from_slot, slot_cards(search, move.to_slot) + search->count[move.to_slot] - moved, moved);
            cut_slot(search, move.to_slot, search->count[move.to_slot] - moved);
            return false;
        }
        frame->removed_count = removed;
        cut_slot(search, move.to_slot, frame->removed_at);
        search->cards_left -= removed;
    }
    return true;
}

void undo_move(Search *search, Frame *frame) {
    SolverMove move = frame->applied;
    if (frame->removed_count) {
        search->undo_cards.count -= frame->removed_count;
        append_cards(search, move.to_slot, (u8 *)search->undo_cards.data + search->undo_cards.count, frame->removed_count);
        search->cards_left += frame->removed_count;
    }
    i32 to_count = search->count[move.to_slot];
    append_cards(search, move.from_slot, slot_cards(search, move.to_slot) + to_count - frame->moved, frame->moved);
    cut_slot(search, move.to_slot, to_count - frame->moved);
}

// --- the table of positions ----------------------------------------------------------

// The current position with its non-empty slots sorted, each ended by a 0, into search->key.
void make_key(Search *search) {
    i32 order[SOLVER_MAX_SLOTS];
    i32 n = 0;
    for (i32 s = 0; s < search->slot_count; s++) {
        if (search->count[s] == 0) continue;
        // Insertion sort: the slots are few and mostly arrive in the same order.
        i32 j = n++;
        while (j > 0) {
            i32 other = order[j - 1];
            i32 shorter = search->count[s] < search->count[other] ? search->count[s] : search->count[other];
            int order_of = memcmp(slot_cards(search, s), slot_cards(search, other), (size_t)shorter);
            if (order_of > 0 || (order_of == 0 && search->count[s] >= search->count[other])) break;
            order[j] = other;
            j--;
        }
        order[j] = s;
    }
    i32 length = 0;
    for (i32 i = 0; i < n; i++) {
        memcpy(search->key + length, slot_cards(search, order[i]), (size_t)search->count[order[i]]);
        length += search->count[order[i]];
        search->key[length++] = 0;
    }
    search->key_length = length;
}

const u8 *stored_position(Search *search, u32 ref) {
    u32 at = ref - 1;
    return ((u8 **)search->chunks.data)[at / ARENA_CHUNK_BYTES] + at % ARENA_CHUNK_BYTES;
}

u32 stored_mark(Search *search, u32 ref) {
    u32 mark;
    memcpy(&mark, stored_position(search, ref), sizeof mark);
    return mark;
}

void set_stored_mark(Search *search, u32 ref, u32 mark) {
    memcpy((u8 *)stored_position(search, ref), &mark, sizeof mark);
}

bool stored_equals_key(Search *search, u32 ref) {
    const u8 *stored = stored_position(search, ref) + sizeof(u32);
    u16 length;
    memcpy(&length, stored, sizeof length);
    return length == search->key_length && memcmp(stored + sizeof length, search->key, length) == 0;
}

// Copies the key into the arena; 0 when the budget allows no more.
u32 store_key(Search *search) {
    u32 size = (u32)search->key_length + sizeof(u16) + sizeof(u32);
    if (search->chunks.count == 0 || search->chunk_used + size > ARENA_CHUNK_BYTES) {
        // The references are 32 bits wide.
        if ((u64)(search->chunks.count + 1) * ARENA_CHUNK_BYTES >= 0xFFFFFFFFull) {
            search->out_of_memory = true;
            return 0;
        }
        if (!may_take(search, ARENA_CHUNK_BYTES)) return 0;
        // Zeroed: a stored length of 0 marks where a chunk's positions end.
        u8 *chunk = (u8 *)os_alloc_zeroed(ARENA_CHUNK_BYTES);
        if (!chunk) {
            search->out_of_memory = true;
            return 0;
        }
        if (!push_within_budget(search, &search->chunks, sizeof(u8 *), 1, &chunk)) {
            os_free(chunk);
            return 0;
        }
        note_bytes(search, ARENA_CHUNK_BYTES);
        search->chunk_used = 0;
    }
    u8 *at = ((u8 **)search->chunks.data)[search->chunks.count - 1] + search->chunk_used;
    u16 length = (u16)search->key_length;
    memset(at, 0, sizeof(u32));
    memcpy(at + sizeof(u32), &length, sizeof length);
    memcpy(at + sizeof(u32) + sizeof length, search->key, (size_t)search->key_length);
    u32 ref = 1 + (u32)(search->chunks.count - 1) * ARENA_CHUNK_BYTES + search->chunk_used;
    search->chunk_used += size;
    return ref;
}

bool grow_table(Search *search) {
    u32 size = search->table_size ? search->table_size * 2 : TABLE_FIRST_SIZE;
    u64 entry_bytes = sizeof(u64) + sizeof(u32);
    // A heap block's size is 32 bits wide.
    if ((u64)size * sizeof(u64) > 0xFFFFFFFFull) {
        search->out_of_memory = true;
        return false;
    }
    if (!may_take(search, (u64)size * entry_bytes)) return false;
    u64 *hashes = (u64 *)os_alloc_zeroed(size * (u32)sizeof(u64));
    u32 *refs = (u32 *)os_alloc_zeroed(size * (u32)sizeof(u32));
    if (!hashes || !refs) {
        os_free(hashes);
        os_free(refs);
        search->out_of_memory = true;
        return false;
    }
    note_bytes(search, (i64)((u64)size * entry_bytes));
    for (u32 i = 0; i < search->table_size; i++) {
        if (!search->table_ref[i]) continue;
        u32 at = (u32)search->table_hash[i] & (size - 1);
        while (refs[at]) at = (at + 1) & (size - 1);
        hashes[at] = search->table_hash[i];
        refs[at] = search->table_ref[i];
    }
    os_free(search->table_hash);
    os_free(search->table_ref);
    note_bytes(search, -(i64)((u64)search->table_size * entry_bytes));
    search->table_hash = hashes;
    search->table_ref = refs;
    search->table_size = size;
    return true;
}

enum : u8 { POSITION_NEW, POSITION_OPEN, POSITION_LOST, POSITION_NO_ROOM };

// Looks the current position up and stores it when it is new. A position
// this search has not reached yet (new, or met only by an earlier search and
// not proven lost) gets the next visit number and goes on the open stack:
// POSITION_NEW. One this search reached and has not finished is
// POSITION_OPEN, with its visit number in visited_mark.
u8 visit_position(Search *search) {
    if ((u64)(search->positions + 1) * 2 > search->table_size && !grow_table(search)) return POSITION_NO_ROOM;
    if (search->next_visit == MARK_LOST) {
        search->out_of_memory = true;
        return POSITION_NO_ROOM;
    }
    make_key(search);
    u64 hash = search->position_hash;
    u32 mask = search->table_size - 1;
    u32 at = (u32)hash & mask;
    u32 ref = 0;
    while (search->table_ref[at]) {
        if (search->table_hash[at] == hash && stored_equals_key(search, search->table_ref[at])) {
            ref = search->table_ref[at];
            break;
        }
        at = (at + 1) & mask;
    }
    if (ref) {
        u32 mark = stored_mark(search, ref);
        if (mark == MARK_LOST) return POSITION_LOST;
        if (mark >= search->pass_start) {
            search->visited_mark = mark;
            return POSITION_OPEN;
        }
    } else {
        ref = store_key(search);
        if (!ref) return POSITION_NO_ROOM;
        search->table_hash[at] = hash;
        search->table_ref[at] = ref;
        search->positions++;
    }
    if (!push_within_budget(search, &search->open_refs, sizeof(u32), 1, &ref)) return POSITION_NO_ROOM;
    search->visited_ref = ref;
    search->visited_mark = search->next_visit++;
    set_stored_mark(search, ref, search->visited_mark);
    search->pass_positions++;
    return POSITION_NEW;
}

// A finished position whose low link is its own visit number heads a
// strongly connected part of the moves: everything reachable from it has been
// searched without a win, so it and the open positions above it are lost.
void close_position(Search *search, const Frame *frame) {
    if (frame->low != stored_mark(search, frame->ref)) return;
    u32 *open = (u32 *)search->open_refs.data;
    for (;;) {
        u32 ref = open[--search->open_refs.count];
        set_stored_mark(search, ref, MARK_LOST);
        if (ref == frame->ref) break;
    }
}

// --- the moves and their order ------------------------------------------------------

// How well `next` lies on `previous`: 2 in suit and rank, 1 in rank alone, 0 not at all.
i32 join_quality(u8 previous, u8 next) {
    if (!continues(previous, next, false)) return 0;
    return card_suit(previous) == card_suit(next) ? 2 : 1;
}

// Cards at the end of the slot, from index `from` on, that fall in one suit.
i32 suited_length(Search *search, i32 slot, i32 from) {
    const u8 *cards = slot_cards(search, slot);
    i32 n = 1;
    while (from + n < search->count[slot] && continues(cards[from + n - 1], cards[from + n], true)) n++;
    return n;
}

// The cost ordering moves: joins made minus joins broken, slots emptied, runs nearing completion.
i32 move_score(Search *search, i32 from, i32 card, i32 to) {
    u8 first = card_of(search, from, card);
    i32 made = 0;
    if (search->count[to] > 0) {
        u8 last = card_of(search, to, search->count[to] - 1);
        made = join_quality(last, first);
        if (made == 2) {
            // A suited run whose top is a King and whose end reaches the Ace leaves the board.
            i32 top = search->count[to] - 1;
            while (top > 0 && continues(card_of(search, to, top - 1), card_of(search, to, top), true)) top--;
            i32 below = suited_length(search, from, card);
            if (card_rank(card_of(search, to, top)) == KING &&
                card_rank(card_of(search, from, card + below - 1)) == ACE) {
                made += 20;
            }
            made += (search->count[to] - top + below) / 4;
        }
    }
    i32 broken = card > 0 ? join_quality(card_of(search, from, card - 1), first) : 0;
    i32 score = (made - broken) * 8;
    if (card == 0) score += 6;
    if (search->count[to] == 0) score -= 4 + (card > 0 && broken == 0 ? 0 : 2);
    if (search->noise_seed) {
        u64 draw = mix64(search->noise_seed ^ search->position_hash ^ ((u64)from << 40 | (u64)to << 24 | (u64)card));
        // Up to five joins' worth: far enough to reorder most moves, not so far
        // that the order stops meaning anything (wider shakes decided fewer deals).
        score += (i32)(draw % 40);
    }
    return score;
}

bool push_move(Search *search, i32 from, i32 card, i32 to) {
    ScoredMove move = {SolverMove{(i16)from, (i16)to, card}, move_score(search, from, card, to)};
    return push_within_budget(search, &search->moves, sizeof(ScoredMove), 1, &move) != nullptr;
}

// Every move from the current position, best first, appended to search->moves.
// Of several empty slots only the leftmost is tried: the others give the same
// position. Moving a whole slot into an empty one changes nothing unless it
// takes a run off there.
bool generate_moves(Search *search) {
    i32 begin = search->moves.count;
    i32 first_empty = -1;
    for (i32 s = 0; s < search->slot_count && first_empty < 0; s++) {
        if (search->count[s] == 0) first_empty = s;
    }
    for (i32 from = 0; from < search->slot_count; from++) {
        i32 top = search->count[from] - 1;
        if (top < 0) continue;
        const u8 *cards = slot_cards(search, from);
        i32 lowest = top;
        while (lowest > 0 && continues(cards[lowest - 1], cards[lowest], search->rules.cannot_move_mixed_suit_stacks)) {
            lowest--;
        }
        i32 high_rank = card_rank(cards[lowest]);
        i32 low_rank = card_rank(cards[top]);
        for (i32 to = 0; to < search->slot_count; to++) {
            if (to == from || search->count[to] == 0) continue;
            u8 last = card_of(search, to, search->count[to] - 1);
            i32 wanted = card_rank(last) - 1;
            if (wanted < low_rank || wanted > high_rank) continue;
            i32 card = lowest + (high_rank - wanted);
            if (search->rules.only_same_suit_stacks && card_suit(cards[card]) != card_suit(last)) continue;
            if (!push_move(search, from, card, to)) return false;
        }
        if (first_empty < 0) continue;
        for (i32 card = lowest; card <= top; card++) {
            if (search->rules.only_king_into_empty && card_rank(cards[card]) != KING) continue;
            if (card == 0 && complete_run_start(search, from) < 0) continue;
            if (!push_move(search, from, card, first_empty)) return false;
        }
    }
    ScoredMove *list = (ScoredMove *)search->moves.data;
    std::stable_sort(list + begin, list + search->moves.count,
                     [](const ScoredMove &a, const ScoredMove &b) { return a.score > b.score; });
    return true;
}

// A frame for the position visit_position has just found new.
bool push_frame(Search *search) {
    Frame frame = {};
    frame.ref = search->visited_ref;
    frame.low = search->visited_mark;
    frame.moves_begin = search->moves.count;
    if (!generate_moves(search)) return false;
    frame.moves_end = search->moves.count;
    frame.next = frame.moves_begin;
    return push_within_budget(search, &search->frames, sizeof(Frame), 1, &frame) != nullptr;
}

// --- set-up and the search -----------------------------------------------------------

bool load_board(Search *search, const Slot *board, i32 slot_count) {
    i32 total = 0;
    for (i32 s = 0; s < slot_count; s++) total += board[s].count;
    if (total > SOLVER_MAX_CARDS) return false;
    search->capacity = total > 0 ? total : 1;
    u64 card_bytes = (u64)slot_count * search->capacity;
    u64 hash_bytes = (u64)slot_count * (search->capacity + 1) * sizeof(u64);
    u64 key_bytes = (u64)total + slot_count;
    if (!may_take(search, 2 * card_bytes + hash_bytes + key_bytes)) return false;
    search->cards = (u8 *)os_alloc((u32)card_bytes);
    search->first_cards = (u8 *)os_alloc((u32)card_bytes);
    search->prefix_hash = (u64 *)os_alloc((u32)hash_bytes);
    search->key = (u8 *)os_alloc((u32)key_bytes);
    note_bytes(search, (i64)(2 * card_bytes + hash_bytes + key_bytes));
    if (!search->cards || !search->first_cards || !search->prefix_hash || !search->key) return false;
    for (i32 s = 0; s < slot_count; s++) {
        slot_hashes(search, s)[0] = 0x6A09E667F3BCC909ull;
        for (i32 i = 0; i < board[s].count; i++) {
            Card card = ((const Card *)board[s].data)[i];
            if (card.suit < CLUBS || card.suit > DIAMONDS || card.rank < ACE || card.rank > KING) return false;
            slot_cards(search, s)[i] = (u8)((card.suit - 1) * 13 + card.rank);
        }
        search->count[s] = board[s].count;
        rehash_slot(search, s, 0);
        search->position_hash += slot_hash(search, s);
    }
    search->cards_left = total;
    memcpy(search->first_cards, search->cards, (size_t)card_bytes);
    memcpy(search->first_count, search->count, sizeof search->count);
    search->first_cards_left = total;
    // An array made without room never grows.
    array_init(&search->frames, sizeof(Frame), 64);
    array_init(&search->moves, sizeof(ScoredMove), 1024);
    array_init(&search->undo_cards, 1, 256);
    array_init(&search->chunks, sizeof(u8 *), 16);
    array_init(&search->open_refs, sizeof(u32), 256);
    note_bytes(search, 64 * sizeof(Frame) + 1024 * sizeof(ScoredMove) + 256 + 16 * sizeof(u8 *) + 256 * sizeof(u32));
    search->next_visit = 1;
    return search->frames.capacity && search->moves.capacity && search->undo_cards.capacity &&
           search->chunks.capacity && search->open_refs.capacity;
}

// Empties the table, the positions proven lost included, to make room.
void clear_table(Search *search) {
    for (i32 i = 0; i < search->chunks.count; i++) os_free(((u8 **)search->chunks.data)[i]);
    note_bytes(search, -(i64)search->chunks.count * ARENA_CHUNK_BYTES);
    search->chunks.count = 0;
    os_free(search->table_hash);
    os_free(search->table_ref);
    note_bytes(search, -(i64)((u64)search->table_size * (sizeof(u64) + sizeof(u32))));
    search->table_hash = nullptr;
    search->table_ref = nullptr;
    search->table_size = 0;
    search->positions = 0;
    search->next_visit = 1;
    search->out_of_memory = false;
}

// The table's hash of a stored key: the sum of its slots' hashes, as the board keeps it.
u64 key_hash(const u8 *key, u16 length) {
    u64 sum = 0, hash = 0x6A09E667F3BCC909ull;
    for (u16 i = 0; i < length; i++) {
        if (key[i]) {
            hash = mix64(hash * 31 + key[i]);
            continue;
        }
        sum += hash;
        hash = 0x6A09E667F3BCC909ull;
    }
    return sum;
}

// Makes room in a full table by dropping every position not proven lost: the
// lost ones are moved down in the arena, in order, and the table is built
// anew from them. When they fill nearly all of it, the whole table goes.
void keep_lost_positions(Search *search) {
    if (search->chunks.count == 0) {
        clear_table(search);
        return;
    }
    u8 **chunks = (u8 **)search->chunks.data;
    i64 kept = 0;
    i32 write_chunk = 0;
    u32 write_at = 0;
    const u32 header = sizeof(u32) + sizeof(u16);
    for (i32 read_chunk = 0; read_chunk < search->chunks.count; read_chunk++) {
        u32 read_at = 0;
        while (read_at + header <= ARENA_CHUNK_BYTES) {
            u16 length;
            memcpy(&length, chunks[read_chunk] + read_at + sizeof(u32), sizeof length);
            if (length == 0) break;
            u32 size = header + length;
            u32 mark;
            memcpy(&mark, chunks[read_chunk] + read_at, sizeof mark);
            if (mark == MARK_LOST) {
                if (write_at + size > ARENA_CHUNK_BYTES) {
                    memset(chunks[write_chunk] + write_at, 0, ARENA_CHUNK_BYTES - write_at);
                    write_chunk++;
                    write_at = 0;
                }
                memmove(chunks[write_chunk] + write_at, chunks[read_chunk] + read_at, size);
                write_at += size;
                kept++;
            }
            read_at += size;
        }
    }
    if (kept * 8 > search->positions * 7) {
        clear_table(search);
        return;
    }
    memset(chunks[write_chunk] + write_at, 0, ARENA_CHUNK_BYTES - write_at);
    for (i32 i = write_chunk + 1; i < search->chunks.count; i++) os_free(chunks[i]);
    note_bytes(search, -(i64)(search->chunks.count - write_chunk - 1) * ARENA_CHUNK_BYTES);
    search->chunks.count = write_chunk + 1;
    search->chunk_used = write_at;
    memset(search->table_ref, 0, search->table_size * sizeof(u32));
    u32 mask = search->table_size - 1;
    for (u32 read_at = 0, chunk = 0; chunk <= (u32)write_chunk;) {
        u16 length = 0;
        if (read_at + header <= ARENA_CHUNK_BYTES) memcpy(&length, chunks[chunk] + read_at + sizeof(u32), sizeof length);
        if (length == 0) {
            chunk++;
            read_at = 0;
            continue;
        }
        u64 hash = key_hash(chunks[chunk] + read_at + header, length);
        u32 at = (u32)hash & mask;
        while (search->table_ref[at]) at = (at + 1) & mask;
        search->table_hash[at] = hash;
        search->table_ref[at] = 1 + chunk * ARENA_CHUNK_BYTES + read_at;
        read_at += header + length;
    }
    search->positions = kept;
    search->out_of_memory = false;
}

// Back to the board as given, for the next search in the series.
void start_pass(Search *search, u64 noise_seed) {
    memcpy(search->cards, search->first_cards, (size_t)search->slot_count * search->capacity);
    memcpy(search->count, search->first_count, sizeof search->count);
    search->cards_left = search->first_cards_left;
    search->position_hash = 0;
    for (i32 s = 0; s < search->slot_count; s++) {
        rehash_slot(search, s, 0);
        search->position_hash += slot_hash(search, s);
    }
    search->frames.count = 0;
    search->moves.count = 0;
    search->undo_cards.count = 0;
    search->open_refs.count = 0;
    search->pass_start = search->next_visit;
    search->pass_positions = 0;
    search->noise_seed = noise_seed;
}

void release_search(Search *search) {
    clear_table(search);
    os_free(search->chunks.data);
    os_free(search->open_refs.data);
    os_free(search->frames.data);
    os_free(search->moves.data);
    os_free(search->undo_cards.data);
    os_free(search->cards);
    os_free(search->first_cards);
    os_free(search->prefix_hash);
    os_free(search->key);
}

bool budget_spent(const SolverBudget *budget, u64 started) {
    if (budget->cancel && __atomic_load_n(budget->cancel, __ATOMIC_RELAXED)) return true;
    return budget->max_microseconds && os_get_time_microseconds() - started >= budget->max_microseconds;
}

// The moves from the root to the current position.
void copy_line(Search *search, Array *line) {
    i32 depth = search->frames.count;
    array_init(line, sizeof(SolverMove), depth > 0 ? depth : 1);
    for (i32 i = 0; i < depth; i++) {
        array_push(line, sizeof(SolverMove), 1, &((Frame *)search->frames.data)[i].applied);
    }
}

// --- shortening a winning line ---------------------------------------------------------

// Makes the move when the game would allow it; false (the board unchanged) when not.
bool play_if_legal(Search *search, SolverMove move) {
    i32 from = move.from_slot, to = move.to_slot, card = move.card;
    if (from == to || card < 0 || card >= search->count[from]) return false;
    const u8 *cards = slot_cards(search, from);
    for (i32 i = card + 1; i < search->count[from]; i++) {
        if (!continues(cards[i - 1], cards[i], search->rules.cannot_move_mixed_suit_stacks)) return false;
    }
    if (search->count[to] == 0) {
        if (search->rules.only_king_into_empty && card_rank(cards[card]) != KING) return false;
    } else if (!continues(card_of(search, to, search->count[to] - 1), cards[card], search->rules.only_same_suit_stacks)) {
        return false;
    }
    i32 moved = search->count[from] - card;
    append_cards(search, to, cards + card, moved);
    cut_slot(search, from, card);
    i32 removed_at = complete_run_start(search, to);
    if (removed_at >= 0) {
        search->cards_left -= search->count[to] - removed_at;
        cut_slot(search, to, removed_at);
    }
    return true;
}

// Plays the line from the first board, leaving out moves `skip` and `skip_also`;
// the number of moves played up to the win, or -1 when a move is refused or
// the line does not win.
i32 replay_without(Search *search, const SolverMove *line, i32 length, i32 skip, i32 skip_also) {
    memcpy(search->cards, search->first_cards, (size_t)search->slot_count * search->capacity);
    memcpy(search->count, search->first_count, sizeof search->count);
    search->cards_left = search->first_cards_left;
    i32 played = 0;
    for (i32 i = 0; i < length; i++) {
        if (i == skip || i == skip_also) continue;
        if (!play_if_legal(search, line[i])) return -1;
        played++;
        if (search->cards_left == 0) return played;
    }
    return -1;
}

// A depth-first line wanders: moves that a later move undoes, runs moved twice.
// Leaves out single moves and pairs of moves near each other for as long as
// the rest still wins, so the demo shows no detours it can do without. The
// replays are bounded, so a long line of a big board costs milliseconds.
void shorten_line(Search *search, Array *line) {
    const i32 PAIR_REACH = 24;
    const i64 MAX_REPLAYED_MOVES = 4000000;
    SolverMove *moves = (SolverMove *)line->data;
    i64 replayed = 0;
    bool shortened = true;
    while (shortened && replayed < MAX_REPLAYED_MOVES) {
        shortened = false;
        for (i32 i = 0; i < line->count && !shortened && replayed < MAX_REPLAYED_MOVES; i++) {
            for (i32 j = i; j < line->count && j <= i + PAIR_REACH && !shortened; j++) {
                replayed += line->count;
                i32 played = replay_without(search, moves, line->count, i, j);
                if (played < 0) continue;
                i32 kept = 0;
                for (i32 k = 0; k < line->count && kept < played; k++) {
                    if (k != i && k != j) moves[kept++] = moves[k];
                }
                line->count = kept;
                shortened = true;
            }
        }
    }
}

u8 run_search(Search *search, const SolverBudget *budget, u64 started) {
    if (search->cards_left == 0) return SOLVE_WINNABLE;
    u8 root = visit_position(search);
    if (root == POSITION_LOST) return SOLVE_NOT_WINNABLE;
    if (root != POSITION_NEW || !push_frame(search)) return SOLVE_UNDECIDED;
    u32 steps = 0;
    while (search->frames.count > 0) {
        if ((++steps & 255) == 0 && budget_spent(budget, started)) return SOLVE_UNDECIDED;
        Frame *frame = (Frame *)search->frames.data + search->frames.count - 1;
        if (frame->next == frame->moves_end) {
            // Every move from here is searched: back to the position before.
            close_position(search, frame);
            search->moves.count = frame->moves_begin;
            search->frames.count--;
            if (search->frames.count > 0) {
                undo_move(search, frame - 1);
                if (frame->low < frame[-1].low) frame[-1].low = frame->low;
            }
            continue;
        }
        SolverMove move = ((ScoredMove *)search->moves.data)[frame->next++].move;
        if (!apply_move(search, frame, move)) return SOLVE_UNDECIDED;
        if (search->cards_left == 0) return SOLVE_WINNABLE;
        u8 visited = visit_position(search);
        if (visited == POSITION_NO_ROOM) return SOLVE_UNDECIDED;
        if (visited != POSITION_NEW) {
            if (visited == POSITION_OPEN && search->visited_mark < frame->low) frame->low = search->visited_mark;
            undo_move(search, frame);
            continue;
        }
        if (!push_frame(search)) return SOLVE_UNDECIDED;
        if (budget->max_positions && search->pass_positions >= budget->max_positions) return SOLVE_UNDECIDED;
    }
    return SOLVE_NOT_WINNABLE;
}

} // namespace

SolverBudget solver_default_budget(const i32 *cancel) {
    return SolverBudget{10u * 1000 * 1000, 256ull << 20, 0, cancel};
}

// The restart lengths of Luby, Sinclair and Zuckerman: 1 1 2 1 1 2 4 1 1 2 ...
// (i from 1), a sequence within a small factor of the best for any spread of
// search lengths.
u64 luby(u64 i) {
    for (;;) {
        u64 k = 1;
        while (((1ull << k) - 1) < i) k++;
        if (i == (1ull << k) - 1) return 1ull << (k - 1);
        i -= (1ull << (k - 1)) - 1;
    }
}

// A search that goes wrong early can wander for long in a part of the space
// without a win, while another order of the same moves wins at once. So a
// solve is a series of searches, the first in plain cost order and the others
// in shuffled orders, each stopped after a number of positions that follows
// Luby's sequence; any of them that ends decides the board (a lost board is
// searched whole in any order). The searches share the table, so what one
// proved lost the next ones pass by. When the table fills, only the lost
// positions stay. The time, memory and position limits of the budget hold for the
// whole series, which gives the same answer every time.
void solve_board(const Slot *board, i32 slot_count, const RulesConfig *move_rules, SolverBudget budget,
                 SolverAnswer *answer) {
    *answer = SolverAnswer{};
    u64 started = os_get_time_microseconds();
    if (slot_count < 1 || slot_count > SOLVER_MAX_SLOTS) return;
    Search search = {};
    search.rules = *move_rules;
    search.slot_count = slot_count;
    search.max_bytes = budget.max_bytes;
    if (!load_board(&search, board, slot_count)) {
        answer->peak_bytes = search.peak_bytes;
        release_search(&search);
        answer->microseconds = os_get_time_microseconds() - started;
        return;
    }
    const i64 RESTART_POSITIONS = 4096;
    for (u64 pass = 1;; pass++) {
        SolverBudget part = budget;
        part.max_positions = (i64)luby(pass) * RESTART_POSITIONS;
        if (budget.max_positions) {
            i64 left = budget.max_positions - answer->positions;
            if (left <= 0) break;
            if (part.max_positions > left) part.max_positions = left;
        }
        start_pass(&search, pass == 1 ? 0 : 0x9E3779B97F4A7C15ull * pass);
        answer->result = run_search(&search, &part, started);
        answer->positions += search.pass_positions;
        if (answer->result == SOLVE_WINNABLE) {
            // The line is the path to the won position: the move each frame is trying.
            copy_line(&search, &answer->line);
            shorten_line(&search, &answer->line);
        }
        if (answer->result != SOLVE_UNDECIDED || budget_spent(&budget, started)) break;
        if (search.out_of_memory) {
            // Without a limit of time or positions, or when the memory allowed not one
            // position, a search the memory stopped ends the series.
            if ((!budget.max_microseconds && !budget.max_positions) || search.pass_positions == 0) break;
            keep_lost_positions(&search);
        }
    }
    answer->peak_bytes = search.peak_bytes;
    release_search(&search);
    answer->microseconds = os_get_time_microseconds() - started;
}
