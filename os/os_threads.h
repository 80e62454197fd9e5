// Threads, a recursive lock and a condition to wait on. Locks, conditions, thread creation, suspension and the
// thread id are implemented per OS (os/posix/, os/win32/); the thread counter,
// the record's bookkeeping and os_abort_all_threads once (os/os_threads.cpp).
//
// Win32 suspends, resumes and ends a thread wherever it is. POSIX offers no
// safe way to stop another thread, so there a thread is suspended or ended
// cooperatively: the request takes effect when the thread next locks or
// unlocks a Mutex and then holds none, so it never stops holding a Mutex or
// inside the allocator. A thread that never locks one is never stopped.
#pragma once

#include "base/base_types.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

// A lock the holding thread may take again; it is free once unlocked as often
// as it was locked. Must not be copied or moved while in use.
struct Mutex {
#ifdef _WIN32
    CRITICAL_SECTION section;
#else
    pthread_mutex_t lock;
#endif
};

// What a thread sleeps on, holding a Mutex, until another thread wakes it.
// Must not be copied or moved while in use.
struct Condition {
#ifdef _WIN32
    CONDITION_VARIABLE variable;
#else
    pthread_cond_t variable;
#endif
};

enum : u8 {
    THREAD_SUSPENDED = 1,
    THREAD_RUNNING = 2, // set from creation until the start routine returns
};

struct Thread;
// What a thread runs; it receives its own record and returns an exit code.
typedef u32 (*ThreadProc)(Thread *thread);

// One thread, made by os_create_thread and never freed by the layer. The
// flags are read and written atomically.
struct Thread {
    u32 id;    // sequence number from thread_counter, not the system's thread id
    u8 flags;  // THREAD_*
    u64 param; // the creator's value, for the thread's own use
#ifdef _WIN32
    HANDLE handle;
#else
    pthread_t handle;
#endif
    ThreadProc start; // the routine the thread runs
};

// Threads created so far; the first thread is number 1. Read it atomically.
extern u32 thread_counter;

// --- implemented per OS ----------------------------------------------------------
void os_create_mutex(Mutex *mutex);
void os_destroy_mutex(Mutex *mutex); // leaves the record zeroed
void os_lock_mutex(Mutex *mutex);
void os_unlock_mutex(Mutex *mutex);

void os_create_condition(Condition *condition);
void os_destroy_condition(Condition *condition); // leaves the record zeroed
// Unlocks the mutex, which the caller holds exactly once, sleeps until the
// condition is woken and locks the mutex again. It may also return without a
// wake, so the caller checks what it waits for in a loop.
void os_wait_condition(Condition *condition, Mutex *mutex);
void os_wake_condition(Condition *condition); // every thread waiting on it

// Starts start(thread) at once; the record's handle and THREAD_RUNNING are set
// before the routine runs. Null when no record or thread could be made.
Thread *os_create_thread(ThreadProc start, u64 param);
// Each does nothing for a null record or one without THREAD_RUNNING. Suspend
// also nothing when already suspended, resume when not suspended.
void os_suspend_thread(Thread *thread);
void os_resume_thread(Thread *thread);
// Ends the thread with exit code 1 and zeroes the record, which stays allocated.
void os_kill_thread(Thread *thread);
u32 os_get_current_thread_id(); // the system's id of the calling thread

// --- implemented once --------------------------------------------------------------
// Not implemented: prints a reminder and changes nothing.
void os_abort_all_threads();

// A zeroed record with the next id, the routine, param and THREAD_RUNNING; null
// when memory runs out. The id is taken even then.
Thread *thread_record_new(ThreadProc start, u64 param);
// What a new thread runs: start(thread), then THREAD_RUNNING and
// THREAD_SUSPENDED are cleared. Returns the routine's exit code.
u32 thread_record_run(Thread *thread, ThreadProc start);
u8 thread_flags(const Thread *thread);
void thread_set_flags(Thread *thread, u8 flags);
