// Threads and locks on Win32: critical sections, condition variables, and threads that are
// suspended, resumed and ended by the system wherever they are.
#include "os/os_threads.h"

#include "base/base_memory.h"

#include <string.h>

void os_create_mutex(Mutex *mutex) { InitializeCriticalSection(&mutex->section); }

void os_destroy_mutex(Mutex *mutex) {
    DeleteCriticalSection(&mutex->section);
    memset((void *)mutex, 0, sizeof *mutex);
}

void os_lock_mutex(Mutex *mutex) { EnterCriticalSection(&mutex->section); }
void os_unlock_mutex(Mutex *mutex) { LeaveCriticalSection(&mutex->section); }

void os_create_condition(Condition *condition) { InitializeConditionVariable(&condition->variable); }

// A condition variable holds no system resource.
void os_destroy_condition(Condition *condition) { memset((void *)condition, 0, sizeof *condition); }

void os_wait_condition(Condition *condition, Mutex *mutex) {
    SleepConditionVariableCS(&condition->variable, &mutex->section, INFINITE);
}

void os_wake_condition(Condition *condition) { WakeAllConditionVariable(&condition->variable); }

static DWORD WINAPI win32_thread_main(LPVOID record) {
    Thread *thread = (Thread *)record;
    return thread_record_run(thread, thread->start);
}

Thread *os_create_thread(ThreadProc start, u64 param) {
    if (!start) return nullptr;
    Thread *thread = thread_record_new(start, param);
    if (!thread) return nullptr;
    // Made suspended so the handle is in the record before the routine can look.
    HANDLE handle = CreateThread(nullptr, 0, win32_thread_main, thread, CREATE_SUSPENDED, nullptr);
    if (!handle) {
        os_free(thread);
        return nullptr;
    }
    thread->handle = handle;
    ResumeThread(handle);
    return thread;
}

void os_suspend_thread(Thread *thread) {
    if (!thread) return;
    u8 flags = thread_flags(thread);
    if (!(flags & THREAD_RUNNING) || (flags & THREAD_SUSPENDED)) return;
    thread_set_flags(thread, flags | THREAD_SUSPENDED);
    SuspendThread(thread->handle);
}

void os_resume_thread(Thread *thread) {
    if (!thread) return;
    u8 flags = thread_flags(thread);
    if (!(flags & THREAD_RUNNING) || !(flags & THREAD_SUSPENDED)) return;
    thread_set_flags(thread, flags & ~THREAD_SUSPENDED);
    ResumeThread(thread->handle);
}

void os_kill_thread(Thread *thread) {
    if (!thread || !(thread_flags(thread) & THREAD_RUNNING)) return;
    // The system ends the thread on its own time: the record is zeroed only
    // once it has, and the handle, which nobody can reach afterwards, is closed.
    if (TerminateThread(thread->handle, 1)) WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    thread_set_flags(thread, 0);
    thread->id = 0;
    thread->param = 0;
    thread->handle = nullptr;
    thread->start = nullptr;
}

u32 os_get_current_thread_id() { return (u32)GetCurrentThreadId(); }
