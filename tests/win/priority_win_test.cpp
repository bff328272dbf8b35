// The priority classes as Windows thread priorities.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/priority.h"

namespace kelvane {
namespace {

// Parks a worker thread, sets its priority by thread ID from the test's own thread, and reads the
// result back through the Windows API. The mutex and condition variable carry the ID out and the
// signal to finish back in.
TEST(PriorityWin, EachClassSetsItsThreadPriorityAndOtherValuesChangeNothing) {
    std::mutex mutex;
    std::condition_variable changed;
    int id = 0;
    bool done = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        id = CurrentThreadId();
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        // 0 means "not yet published", as no Windows thread has that ID; the predicate also covers
        // a worker that notified before this wait began.
        changed.wait(lock, [&] { return id != 0; });
    }
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, static_cast<DWORD>(id));
    ASSERT_NE(thread, nullptr);
    struct Case {
        PriorityClass priorityClass;
        int threadPriority;
    };
    for (const Case c : {Case{PriorityClass::Idle, THREAD_PRIORITY_IDLE},
                         Case{PriorityClass::High, THREAD_PRIORITY_HIGHEST},
                         Case{PriorityClass::Realtime, THREAD_PRIORITY_TIME_CRITICAL},
                         Case{PriorityClass::Normal, THREAD_PRIORITY_NORMAL}}) {
        SCOPED_TRACE(PriorityClassNumber(c.priorityClass));
        EXPECT_TRUE(SetThreadPriorityClass(id, c.priorityClass));
        EXPECT_EQ(GetThreadPriority(thread), c.threadPriority);
    }
    // The loop above ended on Normal, so start from Idle: a refused number that fell back to
    // Normal would then show.
    EXPECT_TRUE(SetThreadPriorityClass(id, PriorityClass::Idle));
    for (const int other : {0, 5, 33, 512, -1}) {
        EXPECT_FALSE(SetThreadPriorityClass(id, PriorityClassFromNumber(other)));
        EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_IDLE);
    }
    EXPECT_FALSE(SetThreadPriorityClass(0, PriorityClass::Idle));
    CloseHandle(thread);
    {
        const std::lock_guard lock(mutex);
        // Set under the mutex so the worker cannot miss the wake-up between testing `done` and
        // sleeping.
        done = true;
    }
    changed.notify_all();
    worker.join();
}

}  // namespace
}  // namespace kelvane
