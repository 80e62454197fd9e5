// The solver's worker thread: solves one board at a time off the frame, and
// drops a solve as soon as a newer one is asked for or it is cancelled.
#pragma once

#include "base/base_types.h"
#include "game/cards.h"
#include "game/rules.h"
#include "game/solver.h"

// Starts solving a copy of the board (slot_count slots) under the rules with
// the budget, stopping whatever solve is under way; its answer will never be
// given. The thread is made at the first call. Returns the job's number.
u32 solver_worker_start(const Slot *board, i32 slot_count, const RulesConfig *move_rules, SolverBudget budget);
// Stops the solve under way, if any; its answer will never be given.
void solver_worker_cancel();
// True once, when the answer of the latest job has arrived: it is moved into
// *answer (the caller then owns its line) with the job's number.
bool solver_worker_take_answer(u32 *job, SolverAnswer *answer);
// True while a job has been asked for whose answer has not been taken.
bool solver_worker_busy();
