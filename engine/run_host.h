// What a run reaches of its host: the window, the command-line scanner or a test.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_list.h"
#include "engine/rules.h"
#include "platform/priority.h"
#include "platform/trash.h"

namespace kelvane {

// A folder the search could not list (no permission, vanished, I/O error part way).
struct ReadFailure {
    std::string folder;
    int error = 0;  // errno
};

// A deletion target that the trash refused, with the reason the trash gave.
struct TrashFailure {
    std::string path;
    std::string reason;
};

// The rows one item moved to the trash took out of the list, as they were (tick, reason and
// recorded identity): its own row and the rows below it, in list order. 元に戻す puts them back
// when the item comes back.
using MovedRows = std::vector<DeleteCandidate>;

// The host of the search and deletion runs. Every member is called on the main thread only,
// inside a run's steps, while the worker waits; a step never keeps a reference it is handed.
class RunHost {
  public:
    virtual ~RunHost() = default;

    // Read when a run starts.
    virtual std::string SearchRoot() const = 0;
    // The priority class of each run's threads; none leaves their priority as it is.
    virtual std::optional<PriorityClass> SearchPriority() const = 0;
    virtual std::optional<PriorityClass> DeletePriority() const = 0;
    virtual const RuleList& NodelRules() const = 0;
    virtual const RuleList& XdelRules() const = 0;

    // The result list the runs add to, prune and sort.
    virtual ResultList& Rows() = 0;
    // Sorts the result list under its sort state in force. A host may compute the order
    // elsewhere and put it in later, as long as the rows are in it before the host next
    // changes them.
    virtual void SortRows() { Rows().Sort(); }

    // true from a run's first step to its last: Search and Delete locked, Stop enabled.
    virtual void SetRunActive(bool active) = 0;
    // The text strip above the result list: the folder being walked, or the row count.
    virtual void ShowFolderText(const std::string& text) = 0;
    // The message panel of the status bar.
    virtual void ShowStatusText(const std::string& text) = 0;
    // ProgressTotal or ProgressCurrent changed: repaint the progress bar now.
    virtual void ProgressChanged() = 0;
    // The search ended without a stop: tell the user ("検索終了"), without blocking.
    virtual void SearchEnded() = 0;
    // Folders the search could not list; they are not listed and count as staying.
    virtual void FoldersUnreadable(const std::vector<ReadFailure>& failures) = 0;
    // Targets the trash refused in a deletion run, reported once when the run ends.
    virtual void TrashFailed(const std::vector<TrashFailure>& failures) = 0;
    // Where the items of a deletion run went, in the order they were moved, when the run
    // ends having moved at least one (the window's undo and the journal of the last
    // deletion keep them). Items of a trash that keeps no record are left out. `rows[i]` are
    // the rows that left the list with `moved[i]` (see MovedRows).
    virtual void TrashMoved(const std::vector<TrashRecord>& moved,
                            const std::vector<MovedRows>& rows) {
        (void)moved;
        (void)rows;
    }
    // Where a search starting now counts how far each of its rules reached (the search's
    // root and rules as read at its start), or null to count nothing. Default: nothing.
    virtual std::shared_ptr<RuleReach> RuleReachFor(const std::string& root) {
        (void)root;
        return nullptr;
    }
};

// The caption of the text strip after a run: "検索結果 %d 件".
std::string ResultCountText(std::size_t rows);

// The last step of a search and of a deletion run alike (main thread): unlock the commands,
// sort the list under the sort state in force (SortRows), end the progress bar, show the row count
// and put the worker back to the normal priority.
void FinishRun(RunHost& host, int workerThreadId);

}  // namespace kelvane
