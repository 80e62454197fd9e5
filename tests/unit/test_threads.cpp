// Threads and the recursive lock, with real threads: exact counts under the
// lock, ids, the record's flags, and suspending, resuming and killing a
// thread that works (by the system on Win32, at the thread's next lock or
// unlock on POSIX; the worker here locks all the time, so both stop it).
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "base/base_memory.h"
#include "child_program.h"
#include "os/os_threads.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

u8 flags_of(const Thread *thread) { return __atomic_load_n(&thread->flags, __ATOMIC_SEQ_CST); }

bool has_finished(const Thread *thread) { return (flags_of(thread) & THREAD_RUNNING) == 0; }

// --- many threads under one lock ---------------------------------------------------
struct SharedCount {
    Mutex mutex;
    u64 total; // only touched under the mutex
};
SharedCount shared_count;
const int INCREMENTS_PER_THREAD = 100000;

u32 add_under_nested_locks(Thread *) {
    for (int i = 0; i < INCREMENTS_PER_THREAD; i++) {
        os_lock_mutex(&shared_count.mutex);
        os_lock_mutex(&shared_count.mutex); // the holder may lock again
        u64 seen = shared_count.total;
        os_unlock_mutex(&shared_count.mutex);
        shared_count.total = seen + 1; // still held once
        os_unlock_mutex(&shared_count.mutex);
    }
    return 0;
}

TEST(Mutex, ThreadsIncrementingUnderItReachTheExactTotal) {
    os_create_mutex(&shared_count.mutex);
    shared_count.total = 0;
    std::vector<Thread *> threads;
    for (int i = 0; i < 8; i++) {
        Thread *thread = os_create_thread(add_under_nested_locks, 0);
        ASSERT_NE(thread, nullptr);
        threads.push_back(thread);
    }
    for (Thread *thread : threads) ASSERT_TRUE(eventually([&] { return has_finished(thread); }));
    EXPECT_EQ(shared_count.total, 8u * INCREMENTS_PER_THREAD);
    os_destroy_mutex(&shared_count.mutex);
    for (Thread *thread : threads) os_free(thread);
}

// --- recursion: free only after as many unlocks as locks -----------------------------
Mutex recursion_mutex;
int recursion_taken;

u32 take_recursion_mutex(Thread *) {
    os_lock_mutex(&recursion_mutex);
    __atomic_store_n(&recursion_taken, 1, __ATOMIC_SEQ_CST);
    os_unlock_mutex(&recursion_mutex);
    return 0;
}

TEST(Mutex, IsFreeOnlyOnceUnlockedAsOftenAsLocked) {
    os_create_mutex(&recursion_mutex);
    recursion_taken = 0;
    os_lock_mutex(&recursion_mutex);
    os_lock_mutex(&recursion_mutex);
    os_lock_mutex(&recursion_mutex);
    Thread *other = os_create_thread(take_recursion_mutex, 0);
    ASSERT_NE(other, nullptr);
    os_unlock_mutex(&recursion_mutex);
    os_unlock_mutex(&recursion_mutex);
    os_sleep_milliseconds(50);
    EXPECT_EQ(__atomic_load_n(&recursion_taken, __ATOMIC_SEQ_CST), 0) << "still held once";
    os_unlock_mutex(&recursion_mutex);
    EXPECT_TRUE(eventually([] { return __atomic_load_n(&recursion_taken, __ATOMIC_SEQ_CST) == 1; }));
    ASSERT_TRUE(eventually([&] { return has_finished(other); }));
    os_free(other);

    os_destroy_mutex(&recursion_mutex);
    Mutex zero;
    memset((void *)&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp((void *)&recursion_mutex, (void *)&zero, sizeof zero), 0);
}

// --- the record as the new thread sees it ---------------------------------------------
struct FirstLook {
    int gate; // the thread waits until the test opens it
    bool handle_is_own, was_running;
    u64 param;
    u32 system_id;
};
FirstLook first_looks[2];

u32 look_at_own_record(Thread *thread) {
    FirstLook *look = &first_looks[thread->param];
#ifdef _WIN32
    look->handle_is_own = GetThreadId(thread->handle) == GetCurrentThreadId();
#else
    look->handle_is_own = pthread_equal(thread->handle, pthread_self()) != 0;
#endif
    look->was_running = (flags_of(thread) & THREAD_RUNNING) != 0;
    look->param = thread->param;
    look->system_id = os_get_current_thread_id();
    while (!__atomic_load_n(&look->gate, __ATOMIC_SEQ_CST)) os_sleep_milliseconds(1);
    return 0;
}

// --- two threads taking turns through a condition ---------------------------------
struct Turns {
    Mutex mutex;
    Condition changed;
    int turn;   // 0: the main thread's, 1: the worker's; only touched under the mutex
    int rounds; // how many times the worker took its turn
};
Turns turns;
const int TURN_ROUNDS = 2000;

u32 take_worker_turns(Thread *) {
    os_lock_mutex(&turns.mutex);
    for (int i = 0; i < TURN_ROUNDS; i++) {
        while (turns.turn != 1) os_wait_condition(&turns.changed, &turns.mutex);
        turns.rounds++;
        turns.turn = 0;
        os_wake_condition(&turns.changed);
    }
    os_unlock_mutex(&turns.mutex);
    return 0;
}

// Each side sleeps until the other hands it the turn: a lost wake would hang
// here, a wait that returned without the mutex would miscount.
TEST(Condition, TwoThreadsHandTheTurnBackAndForth) {
    os_create_mutex(&turns.mutex);
    os_create_condition(&turns.changed);
    turns.turn = 0;
    turns.rounds = 0;
    Thread *worker = os_create_thread(take_worker_turns, 0);
    ASSERT_NE(worker, nullptr);
    os_lock_mutex(&turns.mutex);
    for (int i = 0; i < TURN_ROUNDS; i++) {
        EXPECT_EQ(turns.rounds, i);
        turns.turn = 1;
        os_wake_condition(&turns.changed);
        while (turns.turn != 0) os_wait_condition(&turns.changed, &turns.mutex);
    }
    os_unlock_mutex(&turns.mutex);
    ASSERT_TRUE(eventually([&] { return has_finished(worker); }));
    EXPECT_EQ(turns.rounds, TURN_ROUNDS);
    os_destroy_condition(&turns.changed);
    const u8 zero[sizeof(Condition)] = {};
    EXPECT_EQ(memcmp(&turns.changed, zero, sizeof zero), 0);
    os_destroy_mutex(&turns.mutex);
    os_free(worker);
}

TEST(Thread, RecordHasIdHandleAndRunningFlagBeforeTheRoutineRuns) {
    memset(first_looks, 0, sizeof first_looks);
    u32 counter_before = __atomic_load_n(&thread_counter, __ATOMIC_SEQ_CST);
    Thread *first = os_create_thread(look_at_own_record, 0);
    Thread *second = os_create_thread(look_at_own_record, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->id, counter_before + 1);
    EXPECT_EQ(second->id, counter_before + 2);
    EXPECT_EQ(__atomic_load_n(&thread_counter, __ATOMIC_SEQ_CST), counter_before + 2);

    EXPECT_EQ(flags_of(first), THREAD_RUNNING) << "running while its routine runs";
    __atomic_store_n(&first_looks[0].gate, 1, __ATOMIC_SEQ_CST);
    __atomic_store_n(&first_looks[1].gate, 1, __ATOMIC_SEQ_CST);
    ASSERT_TRUE(eventually([&] { return has_finished(first) && has_finished(second); }));
    EXPECT_EQ(flags_of(first), 0) << "no longer running once the routine returned";
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(first_looks[i].handle_is_own);
        EXPECT_TRUE(first_looks[i].was_running);
        EXPECT_EQ(first_looks[i].param, (u64)i);
        EXPECT_NE(first_looks[i].system_id, 0u);
        EXPECT_NE(first_looks[i].system_id, os_get_current_thread_id());
    }
    EXPECT_NE(first_looks[0].system_id, first_looks[1].system_id);
    EXPECT_EQ(os_get_current_thread_id(), os_get_current_thread_id());
#ifndef _WIN32
    EXPECT_EQ(os_get_current_thread_id(), (u32)getpid()) << "the main thread's id is the process's";
#endif
    os_free(first); // records are their creator's to free once the threads are done
    os_free(second);
}

// --- ids from many creators at once -------------------------------------------------
const int CREATORS = 8, CREATIONS_PER_CREATOR = 50;
u32 created_ids[CREATORS][CREATIONS_PER_CREATOR];
Thread *created_threads[CREATORS][CREATIONS_PER_CREATOR];

u32 return_at_once(Thread *) { return 0; }

u32 create_many(Thread *creator) {
    for (int i = 0; i < CREATIONS_PER_CREATOR; i++) {
        Thread *thread = os_create_thread(return_at_once, 0);
        created_ids[creator->param][i] = thread ? thread->id : 0;
        created_threads[creator->param][i] = thread;
    }
    return 0;
}

TEST(Thread, IdsStayDistinctWhenManyThreadsCreateAtOnce) {
    std::vector<Thread *> creators;
    for (int i = 0; i < CREATORS; i++) creators.push_back(os_create_thread(create_many, (u64)i));
    for (Thread *creator : creators) {
        ASSERT_NE(creator, nullptr);
        ASSERT_TRUE(eventually([&] { return has_finished(creator); }));
    }
    std::vector<u32> ids(&created_ids[0][0], &created_ids[0][0] + CREATORS * CREATIONS_PER_CREATOR);
    for (Thread *creator : creators) ids.push_back(creator->id); // taken while the first creators worked
    std::sort(ids.begin(), ids.end());
    EXPECT_NE(ids.front(), 0u) << "every creation succeeded";
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was given twice";
    EXPECT_EQ(ids.back() - ids.front(), (u32)ids.size() - 1) << "the ids are one unbroken run";
    for (Thread *creator : creators) os_free(creator);
    for (auto &created : created_threads) {
        for (Thread *thread : created) {
            ASSERT_TRUE(eventually([&] { return has_finished(thread); }));
            os_free(thread);
        }
    }
}

// --- suspend, resume, kill ---------------------------------------------------------------
// Counts forever, locking and unlocking between counts.
struct Worker {
    Mutex mutex;
    u64 count;
};

u32 count_forever(Thread *thread) {
    Worker *worker = (Worker *)thread->param;
    for (;;) {
        os_lock_mutex(&worker->mutex);
        os_unlock_mutex(&worker->mutex);
        __atomic_add_fetch(&worker->count, 1, __ATOMIC_SEQ_CST);
    }
}

u64 count_of(Worker *worker) { return __atomic_load_n(&worker->count, __ATOMIC_SEQ_CST); }

// True once the count has stopped moving and stays still for a while.
bool count_stops(Worker *worker) {
    bool still = eventually([&] {
        u64 before = count_of(worker);
        os_sleep_milliseconds(20);
        return count_of(worker) == before;
    });
    u64 settled = count_of(worker);
    os_sleep_milliseconds(100);
    return still && count_of(worker) == settled;
}

bool count_moves(Worker *worker) {
    u64 before = count_of(worker);
    return eventually([&] { return count_of(worker) > before + 1000; });
}

TEST(Thread, SuspendStopsResumeRestartsKillEnds) {
    static Worker worker; // outlives the test, so a thread left running by a failure writes nowhere else
    os_create_mutex(&worker.mutex);
    Thread *thread = os_create_thread(count_forever, (u64)&worker);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(count_moves(&worker));

    os_suspend_thread(thread);
    os_suspend_thread(thread); // already suspended: nothing more to undo later
    EXPECT_EQ(flags_of(thread), THREAD_RUNNING | THREAD_SUSPENDED);
    EXPECT_TRUE(count_stops(&worker));

    os_resume_thread(thread); // one resume undoes the double suspend
    EXPECT_EQ(flags_of(thread), THREAD_RUNNING);
    EXPECT_TRUE(count_moves(&worker));
    os_resume_thread(thread); // not suspended: nothing
    EXPECT_EQ(flags_of(thread), THREAD_RUNNING);
    EXPECT_TRUE(count_moves(&worker));

    os_kill_thread(thread);
    Thread zero;
    memset((void *)&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp((void *)thread, (void *)&zero, sizeof zero), 0) << "a killed record reads zero";
    EXPECT_TRUE(count_stops(&worker));
    os_resume_thread(thread);
    os_kill_thread(thread);
    EXPECT_TRUE(count_stops(&worker));
    os_free(thread);
}

TEST(Thread, RequestsOnNullOrNotRunningRecordsDoNothing) {
    os_suspend_thread(nullptr);
    os_resume_thread(nullptr);
    os_kill_thread(nullptr);

    static Worker worker; // outlives the test, so a thread left running by a failure writes nowhere else
    os_create_mutex(&worker.mutex);
    Thread *thread = os_create_thread(count_forever, (u64)&worker);
    ASSERT_NE(thread, nullptr);
    // A copy of the running record without THREAD_RUNNING: same thread, no effect.
    Thread copy = *thread;
    copy.flags = 0;
    Thread copy_before = copy;
    os_suspend_thread(&copy);
    os_kill_thread(&copy);
    EXPECT_EQ(memcmp((void *)&copy, (void *)&copy_before, sizeof copy), 0);
    EXPECT_TRUE(count_moves(&worker)) << "the thread was neither suspended nor killed";

    // A thread whose routine has returned is no longer running.
    Thread *finished = os_create_thread(return_at_once, 7);
    ASSERT_NE(finished, nullptr);
    ASSERT_TRUE(eventually([&] { return has_finished(finished); }));
    u32 id = finished->id;
    os_kill_thread(finished);
    EXPECT_EQ(finished->id, id) << "kill left the record of a finished thread alone";
    EXPECT_EQ(finished->param, 7u);

    os_kill_thread(thread);
    EXPECT_TRUE(count_stops(&worker));
    os_free(finished);
    os_free(thread);
}

TEST(Thread, AbortAllThreadsOnlyPrintsItsReminder) {
    static Worker worker; // outlives the test, so a thread left running by a failure writes nowhere else
    os_create_mutex(&worker.mutex);
    Thread *thread = os_create_thread(count_forever, (u64)&worker);
    ASSERT_NE(thread, nullptr);
    testing::internal::CaptureStdout();
    os_abort_all_threads();
    os_abort_all_threads();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "* TODO * os_abort_all_threads\n* TODO * os_abort_all_threads\n");
    EXPECT_TRUE(count_moves(&worker)) << "nothing was stopped";
    os_kill_thread(thread);
    EXPECT_TRUE(count_stops(&worker));
    os_free(thread);
}

} // namespace
