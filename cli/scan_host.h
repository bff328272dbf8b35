// The command-line host of the runs: holds the rules and rows that the window would hold.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result_list.h"
#include "engine/run_host.h"

namespace kelvane {

class ScanHost final : public RunHost, private ResultListObserver {
  public:
    ScanHost();

    std::string root;
    RuleList nodel;
    RuleList xdel;
    std::optional<PriorityClass> searchPriority = PriorityClass::Normal;
    std::optional<PriorityClass> deletePriority = PriorityClass::Normal;
    bool showProgress = false;  // a progress line on stderr (only on a terminal)
    // Whether WalkOrder keeps a copy of every row; off by default, since it doubles the
    // memory of a search with many rows.
    bool keepWalkOrder = false;

    // Every row in the order the search added it (while keepWalkOrder is set).
    const std::vector<DeleteCandidate>& WalkOrder() const { return walkOrder_; }
    const std::vector<ReadFailure>& Unreadable() const { return unreadable_; }
    const std::vector<TrashFailure>& TrashFailures() const { return trashFailures_; }
    const std::vector<TrashRecord>& Moved() const { return moved_; }

    std::string SearchRoot() const override { return root; }
    std::optional<PriorityClass> SearchPriority() const override { return searchPriority; }
    std::optional<PriorityClass> DeletePriority() const override { return deletePriority; }
    const RuleList& NodelRules() const override { return nodel; }
    const RuleList& XdelRules() const override { return xdel; }
    ResultList& Rows() override { return rows_; }
    void SetRunActive(bool active) override;
    void ShowFolderText(const std::string& text) override;
    void ShowStatusText(const std::string& text) override;
    void ProgressChanged() override;
    void SearchEnded() override {}
    void FoldersUnreadable(const std::vector<ReadFailure>& failures) override;
    void TrashFailed(const std::vector<TrashFailure>& failures) override;
    void TrashMoved(const std::vector<TrashRecord>& moved,
                    const std::vector<MovedRows>& rows) override {
        (void)rows;
        moved_ = moved;
    }

  private:
    void RowsAppended(std::size_t first) override;
    // Removals are not shown as they come: the list packs them away when it is next read
    // whole, not once per target.
    bool RowsTombstoned() override { return true; }
    void DrawProgressLine();

    ResultList rows_;
    std::vector<DeleteCandidate> walkOrder_;
    std::vector<ReadFailure> unreadable_;
    std::vector<TrashFailure> trashFailures_;
    std::vector<TrashRecord> moved_;
    std::string folderText_;
    bool lineShown_ = false;
    bool runActive_ = false;
};

// A field of an output line: '\' as "\\", TAB "\t", CR "\r", LF "\n"; nothing else escaped.
std::string EscapeField(const std::string& text);
// The same, appended to `out`.
void AppendEscaped(std::string& out, std::string_view text);

// One output line of a row: tick, name, folder, reason text, TAB-separated, with a LF. With
// `columns`, two more fields: Bytes() and the time Modified() as RowTimeText gives it.
std::string RowLine(const DeleteCandidate& row, bool columns = false);
// The same, appended to `out` (a million rows are written without a string per row).
void AppendRowLine(std::string& out, const DeleteCandidate& row, bool columns = false);
// A row's modification time in local time, "YYYY/MM/DD HH:MM"; empty for 0 (unknown).
std::string RowTimeText(std::int64_t seconds);

}  // namespace kelvane
