/*
 * Runs a test body in a forked child and turns its exit status into a result. The child drops root
 * first if asked, runs the body and exits with 0 only when no check has failed, while the parent
 * polls until the child ends or the deadline passes.
 */
#include "tests/support/child_run.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace kelvane::test {

bool BecomeOrdinaryUser() {
    if (geteuid() != 0) {
        return true;
    }
    // Groups first: once the user id is dropped, no id can be changed any more.
    return setgroups(0, nullptr) == 0 && setresgid(kOrdinaryId, kOrdinaryId, kOrdinaryId) == 0 &&
           setresuid(kOrdinaryId, kOrdinaryId, kOrdinaryId) == 0;
}

namespace {

[[noreturn]] void RunChild(const ChildOptions& options, const std::function<void()>& body) {
    if (options.ordinaryUser) {
        if (geteuid() == 0 && chown(options.ownFolder.c_str(), kOrdinaryId, kOrdinaryId) != 0) {
            std::perror("chown");
            _exit(3);
        }
        if (!BecomeOrdinaryUser()) {
            std::perror("dropping root");
            _exit(3);
        }
    }
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit runs no destructors or exit handlers, so the child does not clean up objects it shares
    // by copy with the parent, such as a temporary folder.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

ChildEnd RunInChild(const ChildOptions& options, const std::function<void()>& body) {
    // Text still buffered here would be copied by the fork and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return ChildEnd::Failed;
    }
    if (child == 0) {
        RunChild(options, body);
    }
    const auto end = std::chrono::steady_clock::now() + options.deadline;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            // Collects the killed child so that no zombie stays behind.
            waitpid(child, &status, 0);
            return ChildEnd::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Passed : ChildEnd::Failed;
}

}  // namespace kelvane::test
