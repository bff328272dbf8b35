// Scheduling priority of a run's worker thread.
#pragma once

#include <optional>

namespace kelvane {

// How eagerly a run's threads are scheduled: Normal (nice 0), Idle (nice 19 and the idle I/O
// class), High (nice -10), Realtime (nice -20).
enum class PriorityClass { Normal, Idle, High, Realtime };

// The numbers the settings file and the priority dialog keep for the classes: 32 normal,
// 64 idle, 128 high, 256 real-time. Any other number names no class (a hand-edited file keeps
// it as it is, and a run under it leaves its threads' priority as it was).
int PriorityClassNumber(PriorityClass priorityClass);
std::optional<PriorityClass> PriorityClassFromNumber(int number);

// Applies a priority class to one thread (a kernel thread id); no class changes nothing.
// Raising the priority needs privileges: a refusal is ignored and the priority stays as it
// was. Returns whether the nice value was set.
// Windows: the thread's priority within the process (SetThreadPriority): normal, idle,
// highest, time-critical; returns whether it was set.
bool SetThreadPriorityClass(int threadId, std::optional<PriorityClass> priorityClass);

// The calling thread's id as SetThreadPriorityClass takes it. Thread: any.
int CurrentThreadId();

}  // namespace kelvane
