#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelvane {
namespace {

TEST(WorkerThread, StepsRunOnTheWaitingThreadInOrder) {
    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;
    WorkerThread worker;
    worker.Start([&] {
        for (int i = 0; i < 100; ++i) {
            worker.Synchronize([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), mainId);
                order.push_back(i);
            });
        }
    });
    worker.WaitFor();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_TRUE(worker.Finished());
    worker.WaitFor();  // a finished worker can be waited for again
}

// Stop from inside a step, as the window's Stop does between steps; the worker still runs
// its last step while the main thread waits.
TEST(WorkerThread, TerminateThenWaitServesTheLastStep) {
    WorkerThread worker;
    bool lastStepRan = false;
    std::atomic<int> served{0};
    worker.Start([&] {
        while (!worker.Terminated()) {
            worker.Synchronize([&] { ++served; });
        }
        worker.Synchronize([&] { lastStepRan = true; });
    });
    while (served < 5) {
        worker.ServePendingStep();
    }
    worker.Terminate();
    worker.WaitFor();
    EXPECT_TRUE(lastStepRan);
}

TEST(WorkerThread, WakeIsCalledForStepsAndTheEnd) {
    std::atomic<int> wakes{0};
    WorkerThread worker([&] { ++wakes; });
    worker.Start([&] { worker.Synchronize([] {}); });
    worker.WaitFor();
    EXPECT_EQ(wakes, 2);
}

TEST(WorkerThread, NeverStartedNeedsNoWait) {
    WorkerThread worker;
    worker.WaitFor();
    EXPECT_FALSE(worker.Finished());
}

}  // namespace
}  // namespace kelvane
