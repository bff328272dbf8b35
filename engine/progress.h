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
// reset. Every kFolderTextSkipEvery-th visit does not refresh the folder text. Touched by the
// search worker only.
extern std::int32_t VisitCount;

// The folder text (the strip above the list) is refreshed on every folder visit of a search
// and after every target of a deletion except every tenth: a visit whose VisitCount, or a
// target whose index (from 0, so the first included), is a multiple of this leaves the text as
// it was.
inline constexpr int kFolderTextSkipEvery = 10;

}  // namespace kelvane
