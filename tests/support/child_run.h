// Test code run in a forked child: as an ordinary user while the tests run as root (as CI
// runs them), and within a deadline, so that a call that blocks fails its test instead of
// hanging the suite.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace kelvane::test {

// The user and group an ordinary-user child runs as when the tests run as root ("nobody").
inline constexpr uid_t kOrdinaryId = 65534;

enum class ChildEnd { Passed, Failed, TimedOut };

inline void PrintTo(ChildEnd end, std::ostream* out) {
    switch (end) {
        case ChildEnd::Passed:
            *out << "Passed";
            break;
        case ChildEnd::Failed:
            *out << "Failed";
            break;
        case ChildEnd::TimedOut:
            *out << "TimedOut";
            break;
    }
}

struct ChildOptions {
    // As root: give `ownFolder` (the top folder only) to kOrdinaryId, then drop every
    // privilege for that user and group before `body` runs. As any other user the child
    // keeps the test's own user, which is ordinary already.
    bool ordinaryUser = false;
    std::string ownFolder;
    // A child still running then is killed and the run is TimedOut.
    std::chrono::milliseconds deadline{30000};

    // The test's own user, killed after `limit`.
    static ChildOptions Within(std::chrono::milliseconds limit) {
        ChildOptions options;
        options.deadline = limit;
        return options;
    }
    // An ordinary user owning `folder`, with the usual deadline.
    static ChildOptions OrdinaryUser(const std::string& folder) {
        ChildOptions options;
        options.ordinaryUser = true;
        options.ownFolder = folder;
        return options;
    }
};

// Runs `body` in a forked child of this (single-threaded) test process. GoogleTest's checks
// in `body` print their failures from the child and make it Failed; a failure the test had
// before the call counts too, so call this before other checks. Never returns in the child.
ChildEnd RunInChild(const ChildOptions& options, const std::function<void()>& body);

// Drops root for kOrdinaryId in this process (for a child about to exec a program); does
// nothing when not root. Returns false when an id could not be changed.
bool BecomeOrdinaryUser();

}  // namespace kelvane::test
