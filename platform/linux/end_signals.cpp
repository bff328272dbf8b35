/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes in a pipe, to be read outside the handler.
 * CatchEndSignals returns the read end; both reading functions empty the pipe, so what one takes
 * the other no longer sees.
 */
#include "platform/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace kelvane {

namespace {

int g_writeEnd = -1;

extern "C" void OnEndSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal the program has not read yet: one is enough.
    [[maybe_unused]] const ssize_t written = write(g_writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

int CatchEndSignals(int& error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = errno;
        return -1;
    }
    // Set before the handlers are installed, because a signal may arrive at once.
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    error = 0;
    return ends[0];
}

bool DrainEndSignals(int readEnd) {
    bool any = false;
    unsigned char bytes[64];
    ssize_t n = 0;
    // The pipe does not block: once it is empty, read returns -1 and the loop ends.
    while ((n = read(readEnd, bytes, sizeof bytes)) > 0) {
        any = true;
    }
    return any;
}

int EndSignalNumber(int readEnd) {
    int last = 0;
    unsigned char bytes[64];
    ssize_t n = 0;
    while ((n = read(readEnd, bytes, sizeof bytes)) > 0) {
        // The latest signal wins: bytes 1, then 15 give 15.
        last = bytes[n - 1];
    }
    return last;
}

}  // namespace kelvane
