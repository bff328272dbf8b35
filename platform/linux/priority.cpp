/*
 * Sets one thread's I/O class and nice value from a single priority class. The I/O class goes
 * first and its result is ignored, so a false from setpriority can leave it changed.
 */
#include "platform/priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvane {

namespace {

// ioprio_set(2) has no glibc wrapper.
constexpr int kIoprioWhoProcess = 1;  // a single thread, when given a thread id
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassNone = 0;  // follows the nice value
constexpr int kIoprioClassIdle = 3;

void SetIoClass(int threadId, int ioClass) {
    // The class sits above the 13 low bits, which stay zero: idle gives 3 << 13 = 24576.
    const int value = ioClass << kIoprioClassShift;
    syscall(SYS_ioprio_set, kIoprioWhoProcess, threadId, value);
}

int NiceValue(PriorityClass priorityClass) {
    switch (priorityClass) {
        case PriorityClass::Normal:
            return 0;
        case PriorityClass::Idle:
            return 19;
        case PriorityClass::High:
            return -10;
        case PriorityClass::Realtime:
            return -20;
    }
    return 0;
}

}  // namespace

bool SetThreadPriorityClass(int threadId, std::optional<PriorityClass> priorityClass) {
    if (threadId <= 0 || !priorityClass) {
        return false;
    }
    SetIoClass(threadId,
               *priorityClass == PriorityClass::Idle ? kIoprioClassIdle : kIoprioClassNone);
    // On Linux each thread has its own nice value, so PRIO_PROCESS with a thread id changes that
    // thread alone.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceValue(*priorityClass)) == 0;
}

int CurrentThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

}  // namespace kelvane
