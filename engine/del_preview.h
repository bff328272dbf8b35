// The deletion preview: what the Delete command would do to the rows as they stand, computed
// with the run's own planning and without moving anything.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/del_plan.h"
#include "engine/result_list.h"
#include "platform/trash_destination.h"

namespace kelvane {

// One target, in the order the run would move it.
struct PreviewTarget {
    std::string path;  // its plan path (a folder ends in '/')
    bool directory = false;
    // Everything that would move with it, as the search saw it: a file's size, or the total
    // size of every regular file below a folder (hidden entries of a forced folder included),
    // and the number of entries (1 for a file; a folder and everything below it).
    std::uint64_t bytes = 0;
    std::uint64_t entries = 1;
    DeleteReason reason = DeleteReason::EmptyDirectory;  // its row's
    TrashDestination trash;  // where it would go; place None: it would stay (see reason)
};

// A ticked row the run would leave, and the unticked row that spares it; or a forced folder
// that stays because an entry in it is kept by a NODEL rule, and that entry.
struct PreviewSpared {
    std::string path;      // plan path of the row
    std::string sparedBy;  // plan path of the unticked row, or of the kept entry
    DeleteReason reason = DeleteReason::EmptyDirectory;
};

struct PreviewTotal {
    std::size_t items = 0;
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

struct DeletionPreview {
    std::vector<PreviewTarget> targets;
    std::vector<PreviewSpared> spared;
    // Targets that a trash would take, by reason (DeleteReason 1..4 at index 0..3), and in all.
    std::array<PreviewTotal, 4> byReason{};
    PreviewTotal all;
    std::size_t refused = 0;  // targets no trash would take
    bool stopped = false;     // `stop` said so before the preview was complete
};

// The preview of `rows` (a copy of the result list, in any order) found by the search whose
// root is `root`. The targets are PlanRows's for the rows in the order Delete gives them
// (SortForDeletion), in its order; the spared rows are those its first phase dropped, then the
// unticked folders that hold a kept entry. A target that
// the run would refuse (TargetRefusal) or that no trash would take is kept in the list, with place
// None and the reason. Thread: any (a worker); reads the file system, changes nothing.
DeletionPreview PreviewDeletion(const std::vector<DeleteCandidate>& rows,
                                const SearchRootIdentity& root, TrashDestinations& trash,
                                const StopRequested& stop = {});

// The ticked rows of `rows` (a copy of the result list, in any order) that Delete would leave,
// each with what spares it as the preview names it (PreviewSpared::sparedBy of its plan path):
// the first sparing row in the order Delete gives the rows. By indexes in `rows`, in row order.
// Thread: any; reads `rows` only.
std::vector<SparedRow> PreviewSparedRows(const std::vector<DeleteCandidate>& rows,
                                         const StopRequested& stop = {});

// The text PreviewSpared::sparedBy holds for a row of PreviewSparedRows: the plan path of the
// sparing row, or of the entry kept in it.
std::string SparedByText(const std::vector<DeleteCandidate>& rows, const SparedRow& spared);

// The preview as plain text (UTF-8) for the clipboard: a line of totals, then one line a
// target (order, kind, bytes, entries, trash or reason, path), then one line a spared row ("残す: "
// and the row that spares it). Paths are escaped as kelvane-scan escapes its fields
// (\\, \t, \r, \n).
std::string PreviewText(const DeletionPreview& preview);

// A byte count as the preview shows it: "1,234 バイト".
std::string BytesText(std::uint64_t bytes);

}  // namespace kelvane
