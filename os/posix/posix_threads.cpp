// Threads and locks on POSIX: recursive pthread mutexes, detached threads and
// ids from gettid. A suspension or an end is a request the thread honours at
// its next Mutex operation while it holds no Mutex: stopping a thread from
// outside could leave a lock, the allocator's included, held for ever.
#include "os/os_threads.h"

#include "base/base_memory.h"

#include <stdint.h>
#include <string.h>
#include <unistd.h>

// Guards the requests: suspend, resume and kill change a record's flags, and
// a suspended thread waits for a change, under this lock.
struct PosixThreadRequests {
    pthread_mutex_t lock;
    pthread_cond_t changed;
};
static PosixThreadRequests posix_requests = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER};

// The calling thread's record when the layer made it, and the number of Mutex
// locks it holds.
static thread_local Thread *posix_current_thread;
static thread_local i32 posix_mutex_locks_held;

static const u8 THREAD_RUNNING_AND_SUSPENDED = THREAD_RUNNING | THREAD_SUSPENDED;

// Waits while the calling thread is suspended and ends it when it was killed
// (its record zeroed while it ran). Nothing for threads the layer did not make
// and for threads holding a Mutex.
static void posix_honour_requests() {
    Thread *self = posix_current_thread;
    if (!self || posix_mutex_locks_held > 0) return;
    if ((thread_flags(self) & THREAD_RUNNING_AND_SUSPENDED) == THREAD_RUNNING) return;
    pthread_mutex_lock(&posix_requests.lock);
    while ((thread_flags(self) & THREAD_RUNNING_AND_SUSPENDED) == THREAD_RUNNING_AND_SUSPENDED) {
        pthread_cond_wait(&posix_requests.changed, &posix_requests.lock);
    }
    bool killed = !(thread_flags(self) & THREAD_RUNNING);
    pthread_mutex_unlock(&posix_requests.lock);
    if (killed) {
        // pthread_exit unwinds the thread's frames, so their destructors run.
        posix_current_thread = nullptr;
        pthread_exit((void *)(uintptr_t)1);
    }
}

void os_create_mutex(Mutex *mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void os_destroy_mutex(Mutex *mutex) {
    pthread_mutex_destroy(&mutex->lock);
    memset((void *)mutex, 0, sizeof *mutex);
}

void os_lock_mutex(Mutex *mutex) {
    posix_honour_requests();
    if (pthread_mutex_lock(&mutex->lock) == 0) posix_mutex_locks_held++;
}

void os_unlock_mutex(Mutex *mutex) {
    if (pthread_mutex_unlock(&mutex->lock) == 0 && posix_mutex_locks_held > 0) posix_mutex_locks_held--;
    posix_honour_requests();
}

void os_create_condition(Condition *condition) { pthread_cond_init(&condition->variable, nullptr); }

void os_destroy_condition(Condition *condition) {
    pthread_cond_destroy(&condition->variable);
    memset((void *)condition, 0, sizeof *condition);
}

// The mutex stays counted as held: the waiter holds it again when it returns.
void os_wait_condition(Condition *condition, Mutex *mutex) { pthread_cond_wait(&condition->variable, &mutex->lock); }

void os_wake_condition(Condition *condition) { pthread_cond_broadcast(&condition->variable); }

static void *posix_thread_main(void *record) {
    Thread *thread = (Thread *)record;
    pthread_mutex_lock(&posix_requests.lock);
    ThreadProc start = thread->start; // null when killed before it began
    if (start) thread->handle = pthread_self();
    pthread_mutex_unlock(&posix_requests.lock);
    if (!start) return (void *)(uintptr_t)1;
    posix_current_thread = thread;
    posix_honour_requests(); // suspended before it began: waits here
    u32 code = thread_record_run(thread, start);
    posix_current_thread = nullptr;
    return (void *)(uintptr_t)code;
}

Thread *os_create_thread(ThreadProc start, u64 param) {
    if (!start) return nullptr;
    Thread *thread = thread_record_new(start, param);
    if (!thread) return nullptr;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    int failed = pthread_create(&handle, &attributes, posix_thread_main, thread);
    pthread_attr_destroy(&attributes);
    if (failed) {
        os_free(thread);
        return nullptr;
    }
    // The thread stores the same handle itself before its routine runs.
    pthread_mutex_lock(&posix_requests.lock);
    if (thread->start) thread->handle = handle;
    pthread_mutex_unlock(&posix_requests.lock);
    return thread;
}

void os_suspend_thread(Thread *thread) {
    if (!thread) return;
    pthread_mutex_lock(&posix_requests.lock);
    u8 flags = thread_flags(thread);
    if ((flags & THREAD_RUNNING_AND_SUSPENDED) == THREAD_RUNNING) thread_set_flags(thread, flags | THREAD_SUSPENDED);
    pthread_mutex_unlock(&posix_requests.lock);
}

void os_resume_thread(Thread *thread) {
    if (!thread) return;
    pthread_mutex_lock(&posix_requests.lock);
    u8 flags = thread_flags(thread);
    if ((flags & THREAD_RUNNING_AND_SUSPENDED) == THREAD_RUNNING_AND_SUSPENDED) {
        thread_set_flags(thread, flags & ~THREAD_SUSPENDED);
        pthread_cond_broadcast(&posix_requests.changed);
    }
    pthread_mutex_unlock(&posix_requests.lock);
}

void os_kill_thread(Thread *thread) {
    if (!thread) return;
    pthread_mutex_lock(&posix_requests.lock);
    if (thread_flags(thread) & THREAD_RUNNING) {
        thread_set_flags(thread, 0);
        thread->id = 0;
        thread->param = 0;
        thread->handle = pthread_t{};
        thread->start = nullptr;
        pthread_cond_broadcast(&posix_requests.changed);
    }
    pthread_mutex_unlock(&posix_requests.lock);
}

u32 os_get_current_thread_id() { return (u32)gettid(); }
