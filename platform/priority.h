// Scheduling priority of a run's worker thread.
#pragma once

namespace kelvane {

// The priority classes kept in the settings: 32 normal, 64 idle, 128 high, 256 real-time.
inline constexpr int NormalPriorityClass = 32;
inline constexpr int IdlePriorityClass = 64;
inline constexpr int HighPriorityClass = 128;
inline constexpr int RealtimePriorityClass = 256;

// Applies a priority class to one thread (a kernel thread id): 32 nice 0; 64 nice 19 and the
// idle I/O class; 128 nice -10; 256 nice -20. Any other value changes nothing. Raising the
// priority needs privileges: a refusal is ignored and the priority stays as it was. Returns
// whether the nice value was set.
// Windows: the thread's priority within the process (SetThreadPriority): 32 normal, 64 idle,
// 128 highest, 256 time-critical; returns whether it was set.
bool SetThreadPriorityClass(int threadId, int priorityClass);

// The calling thread's id as SetThreadPriorityClass takes it. Thread: any.
int CurrentThreadId();

}  // namespace kelvane
