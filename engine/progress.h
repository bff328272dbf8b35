// The two progress counters that the status bar draws.
#pragma once

#include <cstdint>

namespace kelvane {

// Units of work of the running operation, and units done. Either at 0 means there is nothing
// to show. Written only on the main thread, inside a run's steps, each change followed by
// RunHost::ProgressChanged.
extern std::int32_t ProgressTotal;
extern std::int32_t ProgressCurrent;

// The folders the search has walked since the program started, over all searches; never
// reset. Every tenth visit does not refresh the folder text. Touched by the search worker
// only.
extern std::int32_t VisitCount;

}  // namespace kelvane
