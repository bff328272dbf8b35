#include "platform/priority.h"

#include <windows.h>

namespace kelvane {

bool SetThreadPriorityClass(int threadId, int priorityClass) {
    if (threadId <= 0) {
        return false;
    }
    int priority = THREAD_PRIORITY_NORMAL;
    switch (priorityClass) {
        case NormalPriorityClass:
            priority = THREAD_PRIORITY_NORMAL;
            break;
        case IdlePriorityClass:
            priority = THREAD_PRIORITY_IDLE;
            break;
        case HighPriorityClass:
            priority = THREAD_PRIORITY_HIGHEST;
            break;
        case RealtimePriorityClass:
            priority = THREAD_PRIORITY_TIME_CRITICAL;
            break;
        default:
            return false;
    }
    HANDLE thread = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE,
                               static_cast<DWORD>(threadId));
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
