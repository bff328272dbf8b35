// The plain loops the deletion run was first written with, held against its fast algorithms
// by the tests and benchmarks: each ticked path against every unticked path, each row against
// each target.
#pragma once

#include <string>
#include <vector>

#include "engine/del_plan.h"
#include "engine/del_th.h"
#include "engine/result_list.h"

namespace kelvane::test {

// Phase 1 of the plan as a loop: each ticked path against every unticked path, stepping back
// two entries after a drop and repeating the pass until a pass drops nothing; a stop is
// honoured at the start of a pass. The outcome is DropOverlapping's: whether a path overlaps
// depends on that path alone, and the last pass has looked at every entry that remains.
// `spared` as for DropOverlapping, in the order the loop drops the paths.
std::vector<std::string> DropOverlappingPlain(std::vector<std::string> ticked,
                                              const std::vector<std::string>& unticked,
                                              const StopRequested& stop,
                                              std::vector<SparedPath>* spared = nullptr);

// One scan of the pruning: walks the rows from the first, stopping when `stop` says so, and
// removes every row whose row path lies at or below `target` (a plan path; PathAtOrBelow),
// testing the same index again after a removal. Returns whether it removed a row. Main thread.
bool PruneScanPlain(ResultList& rows, const std::string& target, const StopRequested& stop);

// The rows a target that did not move keeps: the indexes (ascending) of every row whose row
// path lies at or below `target`, the rows PruneScanPlain would remove. Main thread.
std::vector<std::size_t> CoveredRowsPlain(const ResultList& rows, const std::string& target);

// A deletion run's algorithms made of the loops above.
DeletionAlgorithms PlainDeletionAlgorithms();

}  // namespace kelvane::test
