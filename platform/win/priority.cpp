/*
 * Maps a priority class to a Windows thread priority and sets it on the thread with the given ID,
 * through a handle held only for that call.
 */
#include "platform/priority.h"

#include <windows.h>

namespace kelvane {

bool SetThreadPriorityClass(int threadId, std::optional<PriorityClass> priorityClass) {
    if (threadId <= 0 || !priorityClass) {
        return false;
    }
    int priority = THREAD_PRIORITY_NORMAL;
    // Normal and highest are offsets (0 and +2) from the process's own priority class, while idle
    // and time-critical go to the ends of its range.
    switch (*priorityClass) {
        case PriorityClass::Normal:
            priority = THREAD_PRIORITY_NORMAL;
            break;
        case PriorityClass::Idle:
            priority = THREAD_PRIORITY_IDLE;
            break;
        case PriorityClass::High:
            priority = THREAD_PRIORITY_HIGHEST;
            break;
        case PriorityClass::Realtime:
            priority = THREAD_PRIORITY_TIME_CRITICAL;
            break;
    }
    HANDLE thread = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE,
                               static_cast<DWORD>(threadId));
    // Null also when the thread has ended or access is denied.
    if (thread == nullptr) {
        return false;
    }
    const bool set = SetThreadPriority(thread, priority) != 0;
    CloseHandle(thread);
    return set;
}

int CurrentThreadId() {
    return static_cast<int>(GetCurrentThreadId());
}

}  // namespace kelvane
