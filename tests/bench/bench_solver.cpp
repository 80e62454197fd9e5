// What the solver decides and how fast: the first deals of a fixed point of
// the deal's sequence, under the default rules and with all four restrictions,
// each solved on one thread with a time budget. Prints a table to read; no
// figure here is a test.
//
//   solver_benchmark [--deals=N] [--threads=N] [--seconds=S] [--seed=X]
//
// --threads solves several deals at once, each on a thread of its own, to get
// through the table sooner; on a machine with fewer free cores than threads
// the times grow.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/base_memory.h"
#include "game/cards.h"
#include "game/rules.h"
#include "game/solver.h"
#include "os/os.h"
#include "os/os_threads.h"

namespace {

// One deal's figures, taken out of the solver's answer so that the table can be made after the
// answer's move list is freed.
struct DealResult {
    u8 result;
    u64 microseconds;
    i64 positions;
    u64 peak_bytes;
    i32 line_moves;
};

// Everything the solving threads share for one set of rules. The lock guards next_deal alone: each
// index is handed out once, so a thread writes its own entry of results without locking.
struct Batch {
    RulesConfig rules;
    i32 slot_count;
    // Slot s of deal d is entry d * slot_count + s; with 10 slots, slot 3 of deal 2 is entry 23.
    std::vector<std::vector<Card>> boards; // slot_count slots per deal, one after the other
    std::vector<DealResult> results;
    u64 budget_microseconds;
    Mutex lock;
    i32 next_deal;
};

// The deals along the sequence from `seed`, each continuing where the last stopped.
void make_deals(Batch *batch, i32 deals, f64 seed) {
    // make_slots takes no arguments, so the rules must be in the global before it runs.
    rules = batch->rules;
    make_slots();
    deal_random_state = seed;
    batch->slot_count = slots.count;
    for (i32 d = 0; d < deals; d++) {
        deal_new_game();
        for (i32 s = 0; s < slots.count; s++) {
            // Copied out at once, because the slots are global and the next deal fills them again.
            batch->boards.emplace_back(card_at(slot_at(s), 0), card_at(slot_at(s), 0) + slot_at(s)->count);
        }
    }
    // The cards go before the array of slots, since slot_at still needs that array to find them.
    for (i32 s = 0; s < slots.count; s++) os_free(slot_at(s)->data);
    os_free(slots.data);
    slots = Array{};
    // Sized before a thread starts; this size also tells the threads when to stop.
    batch->results.resize(deals);
}

u32 solve_deals(Thread *thread) {
    Batch *batch = (Batch *)thread->param;
    std::vector<Slot> board(batch->slot_count);
    for (;;) {
        os_lock_mutex(&batch->lock);
        // The counter runs past the end, once per thread: 1000 deals on 4 threads leave it at
        // 1004. The lock is not held while solving.
        i32 deal = batch->next_deal++;
        os_unlock_mutex(&batch->lock);
        if (deal >= (i32)batch->results.size()) return 0;
        for (i32 s = 0; s < batch->slot_count; s++) {
            std::vector<Card> &cards = batch->boards[(size_t)deal * batch->slot_count + s];
            // The slot points into the batch's own vector, so nothing is copied and this memory is
            // not os_free's to release.
            board[s] = Array{(i32)cards.size(), cards.data(), (i32)cards.size()};
        }
        // Only the time limit is replaced; the solver's other defaults stay.
        SolverBudget budget = solver_default_budget(nullptr);
        budget.max_microseconds = batch->budget_microseconds;
        SolverAnswer answer;
        solve_board(board.data(), batch->slot_count, &batch->rules, budget, &answer);
        batch->results[deal] = DealResult{answer.result, answer.microseconds, answer.positions, answer.peak_bytes,
                                          answer.line.count};
        os_free(answer.line.data);
    }
}

// Returns only when the started threads have finished, because they keep a pointer to the caller's
// batch.
void run_batch(Batch *batch, i32 threads) {
    os_create_mutex(&batch->lock);
    batch->next_deal = 0;
    std::vector<Thread *> started;
    for (i32 i = 0; i < threads; i++) started.push_back(os_create_thread(solve_deals, (u64)(uintptr_t)batch));
    // Polling adds up to about 20 ms to the wait but nothing to the table, whose times come from
    // the solver's answers.
    for (Thread *thread : started) {
        while (thread && (thread_flags(thread) & THREAD_RUNNING)) os_sleep_milliseconds(20);
    }
}

f64 percent(i32 part, i32 whole) { return whole ? 100.0 * part / whole : 0.0; }

void print_row(const char *name, const Batch &batch) {
    i32 deals = (i32)batch.results.size();
    i32 within_second = 0, decided = 0, winnable = 0, lost = 0;
    i64 positions = 0;
    u64 microseconds = 0, peak = 0;
    std::vector<i32> lines;
    std::vector<u64> decide_times;
    for (const DealResult &r : batch.results) {
        positions += r.positions;
        microseconds += r.microseconds;
        peak = std::max(peak, r.peak_bytes);
        if (r.result == SOLVE_UNDECIDED) {
            // An undecided deal sorts behind every decided one, so the quantiles cover all deals.
            // Its positions and time are already in the totals.
            decide_times.push_back(UINT64_MAX);
            continue;
        }
        decided++;
        if (r.microseconds <= 1000000) within_second++;
        if (r.result == SOLVE_WINNABLE) winnable++;
        if (r.result == SOLVE_NOT_WINNABLE) lost++;
        if (r.result == SOLVE_WINNABLE) lines.push_back(r.line_moves);
        decide_times.push_back(r.microseconds);
    }
    std::sort(decide_times.begin(), decide_times.end());
    std::sort(lines.begin(), lines.end());
    // With an even count this is the upper of the middle two: index 2 of 4.
    i32 median_line = lines.empty() ? 0 : lines[lines.size() / 2];
    i32 longest_line = lines.empty() ? 0 : lines.back();
    auto quantile = [&](f64 q) -> f64 {
        // Rounds to the nearest rank: of 1000 times, 0.5 gives index 500 and 0.99 gives 989. Needs
        // at least one deal, which main ensures.
        u64 t = decide_times[(size_t)std::min<f64>(decide_times.size() - 1, q * (decide_times.size() - 1) + 0.5)];
        // -1 marks a quantile that falls on an undecided deal; other times become milliseconds.
        return t == UINT64_MAX ? -1.0 : t / 1000.0;
    };
    f64 p50 = quantile(0.5), p99 = quantile(0.99);
    char p50_text[32], p99_text[32];
    snprintf(p50_text, sizeof p50_text, p50 < 0 ? "> budget" : "%.1f ms", p50);
    snprintf(p99_text, sizeof p99_text, p99 < 0 ? "> budget" : "%.1f ms", p99);
    // The speed divides by solving time summed over deals, so it is the rate of one thread,
    // however many run.
    printf("| %s | %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %s | %s | %.2f M | %.0f MB | %d / %d |\n", name, deals,
           percent(within_second, deals), percent(decided, deals), percent(winnable, deals), percent(lost, deals),
           p50_text, p99_text, microseconds ? positions / (microseconds / 1e6) / 1e6 : 0.0, peak / 1048576.0,
           median_line, longest_line);
}

} // namespace

int main(int argc, char **argv) {
    i32 deals = 1000, threads = 1;
    f64 seconds = 10.0, seed = 1.0;
    for (int i = 1; i < argc; i++) {
        // The compared length includes the equals sign, so the value starts right after it. Text
        // that is no number reads as 0, which the check below turns away for deals and threads.
        if (!strncmp(argv[i], "--deals=", 8)) deals = atoi(argv[i] + 8);
        else if (!strncmp(argv[i], "--threads=", 10)) threads = atoi(argv[i] + 10);
        else if (!strncmp(argv[i], "--seconds=", 10)) seconds = atof(argv[i] + 10);
        else if (!strncmp(argv[i], "--seed=", 7)) seed = atof(argv[i] + 7);
    }
    if (deals < 1 || threads < 1) return 2;
    os_init_process();

    printf("%d deals from deal state %.2f, a budget of %.1f s and 256 MB each, %d at once\n\n", deals, seed, seconds,
           threads);
    printf("| rules | deals | decided within 1 s | decided within the budget | winnable | not winnable | median "
           "time to decide | 99th percentile | positions per second | peak memory | winning line, median / longest |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    RulesConfig restricted = default_rules;
    restricted.only_king_into_empty = true;
    restricted.only_same_suit_stacks = true;
    restricted.cannot_move_mixed_suit_stacks = true;
    restricted.only_complete_stack_on_empty = true;
    struct Row {
        const char *name;
        RulesConfig rules;
    } rows[] = {{"default", default_rules}, {"all four restrictions", restricted}};
    for (const Row &row : rows) {
        Batch batch;
        batch.rules = row.rules;
        batch.budget_microseconds = (u64)(seconds * 1e6);
        // Both rows start from the same seed.
        make_deals(&batch, deals, seed);
        run_batch(&batch, threads);
        print_row(row.name, batch);
        // Shows a finished row while the next batch is still solving, even when the output goes to
        // a pipe.
        fflush(stdout);
    }
    return 0;
}
