// What every system's threads share: the thread counter, the bookkeeping of a
// Thread record around its start routine, and os_abort_all_threads.
#include "os/os_threads.h"

#include "base/base_memory.h"

#include <stdio.h>

u32 thread_counter;

void os_abort_all_threads() { printf("* TODO * os_abort_all_threads\n"); }

Thread *thread_record_new(ThreadProc start, u64 param) {
    u32 id = __atomic_add_fetch(&thread_counter, 1, __ATOMIC_SEQ_CST);
    Thread *thread = (Thread *)os_alloc_zeroed(sizeof(Thread));
    if (!thread) return nullptr;
    thread->id = id;
    thread->param = param;
    thread->start = start;
    thread->flags = THREAD_RUNNING;
    return thread;
}

u32 thread_record_run(Thread *thread, ThreadProc start) {
    u32 code = start(thread);
    __atomic_and_fetch(&thread->flags, (u8) ~(THREAD_RUNNING | THREAD_SUSPENDED), __ATOMIC_SEQ_CST);
    return code;
}

u8 thread_flags(const Thread *thread) { return __atomic_load_n(&thread->flags, __ATOMIC_SEQ_CST); }

void thread_set_flags(Thread *thread, u8 flags) { __atomic_store_n(&thread->flags, flags, __ATOMIC_SEQ_CST); }
