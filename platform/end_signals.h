// The signals that end a session: SIGTERM (logout, kill), SIGINT (Ctrl+C) and SIGHUP (the
// terminal went away).
#pragma once

namespace kelvane {

// Catches the three signals. Their handler does nothing but write one byte to a pipe, whose
// read end is returned: the program watches it from its message loop and closes there, as
// it closes on its own command. Returns -1 and sets `error` to the errno when the pipe
// cannot be made (the signals then keep their default action).
//
// Thread: call once, on the main thread, before any other thread starts. The handler may run
// on any thread; it touches nothing but the pipe and errno.
int CatchEndSignals(int& error);

// Reads every byte waiting on the read end, so the pipe can take the next signal. Returns
// whether at least one signal had come.
bool DrainEndSignals(int readEnd);

// The same, returning the number of the last signal that had come (SIGINT, SIGTERM or
// SIGHUP; on Windows the event's nearest one), or 0 when none had.
int EndSignalNumber(int readEnd);

}  // namespace kelvane
