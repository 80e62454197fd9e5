// The solver's worker thread. The frame hands it a copy of the board under a
// lock and reads the answer back under the same lock; the worker sleeps on a
// condition between jobs, and a newer job or a cancel raises the flag the
// running search reads, so it stops within a few hundred positions.
#include "game/solver_worker.h"

#include <string.h>

#include "os/os_threads.h"

namespace {

const i32 WORKER_MAX_SLOTS = 64;

// A board as the worker's own copy: one card array per slot, kept between jobs.
struct WorkerBoard {
    Slot slots[WORKER_MAX_SLOTS];
    i32 slot_count;
};

struct SolverWorker {
    bool made;
    Mutex lock;
    Condition changed;
    Thread *thread;
    i32 cancel; // read by the search without the lock, written atomically under it

    // Under the lock:
    u32 job;        // the latest job asked for
    bool requested; // the latest job waits to be taken by the worker
    bool pending;   // the latest job is neither answered nor cancelled
    WorkerBoard request;
    RulesConfig request_rules;
    SolverBudget request_budget;
    bool answered; // `answer` holds the latest job's answer, not yet taken
    SolverAnswer answer;
};

SolverWorker worker;

// Copies a board into storage that keeps its room from one job to the next.
void copy_board(WorkerBoard *into, const Slot *board, i32 slot_count) {
    into->slot_count = slot_count;
    for (i32 s = 0; s < slot_count; s++) {
        Slot *slot = &into->slots[s];
        if (!slot->data) array_init(slot, sizeof(Card), 128);
        slot->count = 0;
        if (board[s].count > 0) array_push(slot, sizeof(Card), board[s].count, board[s].data);
    }
}

void drop_answer() {
    if (worker.answered) os_free(worker.answer.line.data);
    worker.answered = false;
    worker.answer = SolverAnswer{};
}

u32 run_worker(Thread *) {
    WorkerBoard board = {};
    os_lock_mutex(&worker.lock);
    for (;;) {
        while (!worker.requested) os_wait_condition(&worker.changed, &worker.lock);
        u32 job = worker.job;
        worker.requested = false;
        copy_board(&board, worker.request.slots, worker.request.slot_count);
        RulesConfig move_rules = worker.request_rules;
        SolverBudget budget = worker.request_budget;
        budget.cancel = &worker.cancel;
        __atomic_store_n(&worker.cancel, 0, __ATOMIC_RELAXED);
        os_unlock_mutex(&worker.lock);

        SolverAnswer answer;
        solve_board(board.slots, board.slot_count, &move_rules, budget, &answer);

        os_lock_mutex(&worker.lock);
        if (job == worker.job && !worker.requested) {
            drop_answer();
            worker.answer = answer;
            worker.answered = true;
            worker.pending = false;
        } else {
            os_free(answer.line.data);
        }
    }
}

// Makes the lock, the condition and the thread at the first use; false when the thread cannot be made.
bool ensure_worker() {
    if (worker.made) return worker.thread != nullptr;
    worker.made = true;
    os_create_mutex(&worker.lock);
    os_create_condition(&worker.changed);
    worker.thread = os_create_thread(run_worker, 0);
    return worker.thread != nullptr;
}

} // namespace

u32 solver_worker_start(const Slot *board, i32 slot_count, const RulesConfig *move_rules, SolverBudget budget) {
    if (slot_count > WORKER_MAX_SLOTS) slot_count = WORKER_MAX_SLOTS;
    if (!ensure_worker()) return 0;
    os_lock_mutex(&worker.lock);
    worker.job++;
    worker.requested = true;
    worker.pending = true;
    copy_board(&worker.request, board, slot_count);
    worker.request_rules = *move_rules;
    worker.request_budget = budget;
    drop_answer();
    __atomic_store_n(&worker.cancel, 1, __ATOMIC_RELAXED);
    os_wake_condition(&worker.changed);
    u32 job = worker.job;
    os_unlock_mutex(&worker.lock);
    return job;
}

void solver_worker_cancel() {
    if (!worker.thread) return;
    os_lock_mutex(&worker.lock);
    worker.job++;
    worker.requested = false;
    worker.pending = false;
    drop_answer();
    __atomic_store_n(&worker.cancel, 1, __ATOMIC_RELAXED);
    os_unlock_mutex(&worker.lock);
}

bool solver_worker_take_answer(u32 *job, SolverAnswer *answer) {
    if (!worker.thread) return false;
    os_lock_mutex(&worker.lock);
    bool taken = worker.answered;
    if (taken) {
        *job = worker.job;
        *answer = worker.answer;
        worker.answer = SolverAnswer{};
        worker.answered = false;
    }
    os_unlock_mutex(&worker.lock);
    return taken;
}

bool solver_worker_busy() {
    if (!worker.thread) return false;
    os_lock_mutex(&worker.lock);
    bool busy = worker.pending || worker.answered;
    os_unlock_mutex(&worker.lock);
    return busy;
}
