// Suspension and killing on POSIX are requests that a thread honours at its
// next Mutex operation while it holds no Mutex: a thread holding one runs on
// until it lets go, and a killed thread, suspended or not, really ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "../child_program.h"
#include "base/base_memory.h"
#include "os/os_threads.h"

namespace {

struct HoldingWorker {
    Mutex held, inner;
    int release; // set by the test: the worker lets go of `held`
    u64 count;
    u32 system_id;
};

u64 count_of(HoldingWorker *worker) { return __atomic_load_n(&worker->count, __ATOMIC_SEQ_CST); }

// Counts while holding `held` until released, locking and unlocking `inner`
// between counts, then counts locking and unlocking `held`.
u32 count_holding_then_locking(Thread *thread) {
    HoldingWorker *worker = (HoldingWorker *)thread->param;
    __atomic_store_n(&worker->system_id, os_get_current_thread_id(), __ATOMIC_SEQ_CST);
    os_lock_mutex(&worker->held);
    os_lock_mutex(&worker->held);
    os_unlock_mutex(&worker->held); // still held once: no stop here
    while (!__atomic_load_n(&worker->release, __ATOMIC_SEQ_CST)) {
        os_lock_mutex(&worker->inner);
        os_unlock_mutex(&worker->inner); // `held` is still held: no stop here
        __atomic_add_fetch(&worker->count, 1, __ATOMIC_SEQ_CST);
    }
    os_unlock_mutex(&worker->held);
    for (;;) {
        os_lock_mutex(&worker->held);
        os_unlock_mutex(&worker->held);
        __atomic_add_fetch(&worker->count, 1, __ATOMIC_SEQ_CST);
    }
}

bool count_moves(HoldingWorker *worker) {
    u64 before = count_of(worker);
    return eventually([&] { return count_of(worker) > before + 1000; });
}

bool count_stops(HoldingWorker *worker) {
    bool still = eventually([&] {
        u64 before = count_of(worker);
        os_sleep_milliseconds(20);
        return count_of(worker) == before;
    });
    u64 settled = count_of(worker);
    os_sleep_milliseconds(100);
    return still && count_of(worker) == settled;
}

bool task_exists(u32 system_id) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(system_id));
}

TEST(PosixThreads, SuspensionWaitsUntilTheThreadHoldsNoMutexAndKillEndsEvenASuspendedOne) {
    static HoldingWorker worker; // outlives the test, so a thread left running by a failure writes nowhere else
    os_create_mutex(&worker.held);
    os_create_mutex(&worker.inner);
    Thread *thread = os_create_thread(count_holding_then_locking, (u64)&worker);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(count_moves(&worker));

    os_suspend_thread(thread);
    EXPECT_TRUE(count_moves(&worker)) << "a thread holding a Mutex is never stopped";
    __atomic_store_n(&worker.release, 1, __ATOMIC_SEQ_CST);
    EXPECT_TRUE(count_stops(&worker)) << "stopped once it let go";

    os_resume_thread(thread);
    EXPECT_TRUE(count_moves(&worker));

    os_suspend_thread(thread);
    EXPECT_TRUE(count_stops(&worker));
    u32 system_id = __atomic_load_n(&worker.system_id, __ATOMIC_SEQ_CST);
    ASSERT_TRUE(task_exists(system_id));
    os_kill_thread(thread); // wakes the suspended thread only to end it
    EXPECT_TRUE(eventually([&] { return !task_exists(system_id); })) << "the killed thread has ended";
    EXPECT_TRUE(count_stops(&worker));
    // It ended outside the Mutex: another thread can take it.
    os_lock_mutex(&worker.held);
    os_unlock_mutex(&worker.held);
    os_destroy_mutex(&worker.held);
    os_free(thread); // its thread has ended: the record is ours to free
}

} // namespace
