/*
 * Turns a priority class into a nice value and an I/O class and applies both to one kernel thread.
 * Only the nice value decides the result.
 */
#include "platform/priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvane {

namespace {

// ioprio_set(2) has no glibc wrapper.
constexpr int kIoprioWhoProcess = 1;  // a single thread, when given a thread id
// The class sits above 13 bits of level: idle gives 3 << 13 = 24576, with level 0.
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassNone = 0;  // follows the nice value
constexpr int kIoprioClassIdle = 3;

void SetIoClass(int threadId, int ioClass) {
    const int value = ioClass << kIoprioClassShift;
    syscall(SYS_ioprio_set, kIoprioWhoProcess, threadId, value);
}

}  // namespace

bool SetThreadPriorityClass(int threadId, int priorityClass) {
    // Zero would mean the calling thread to both system calls, so it is refused.
    if (threadId <= 0) {
        return false;
    }
    int nice = 0;
    switch (priorityClass) {
        case NormalPriorityClass:
            nice = 0;
            break;
        case IdlePriorityClass:
            nice = 19;
            break;
        case HighPriorityClass:
            nice = -10;
            break;
        case RealtimePriorityClass:
            nice = -20;
            break;
        // Returns before either call, so an unknown class changes nothing.
        default:
            return false;
    }
    // Set for every class, so that a thread leaving Idle also loses the idle I/O class.
    SetIoClass(threadId, priorityClass == IdlePriorityClass ? kIoprioClassIdle : kIoprioClassNone);
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
}

int CurrentThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

}  // namespace kelvane
