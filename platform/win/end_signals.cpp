// Windows: the console's Ctrl+C, Ctrl+Break, close, logoff and shutdown events take the place
// of the signals; the handler (on a thread of the system's) writes one byte to a pipe.
#include "platform/end_signals.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <csignal>

#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

int g_writeEnd = -1;

BOOL WINAPI OnEndEvent(DWORD event) {
    const auto byte = static_cast<unsigned char>(event + 1);
    [[maybe_unused]] const int written = _write(g_writeEnd, &byte, 1);
    return TRUE;
}

}  // namespace

int CatchEndSignals(int& error) {
    int ends[2];
    if (_pipe(ends, 256, _O_BINARY | _O_NOINHERIT) != 0) {
        error = errno;
        return -1;
    }
    g_writeEnd = ends[1];
    SetConsoleCtrlHandler(OnEndEvent, TRUE);
    error = 0;
    return ends[0];
}

// The console closing stands for a hang-up, whose number Windows does not define (the exit
// status 128 + 1 then says so as on other systems).
constexpr int kHangUp = 1;

int EndSignalNumber(int readEnd) {
    int last = 0;
    const HANDLE pipe = win::HandleOf(readEnd);
    DWORD waiting = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        unsigned char bytes[64];
        const int n = _read(readEnd, bytes, waiting < sizeof bytes ? waiting : sizeof bytes);
        if (n <= 0) {
            break;
        }
        // The byte is the console event + 1.
        switch (bytes[n - 1] - 1) {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
                last = SIGINT;
                break;
            case CTRL_CLOSE_EVENT:
                last = kHangUp;
                break;
            default:
                last = SIGTERM;
                break;
        }
    }
    return last;
}

bool DrainEndSignals(int readEnd) {
    return EndSignalNumber(readEnd) != 0;
}

}  // namespace kelvane
