// A run host for tests: keeps everything a run shows, and lets a test act inside a step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/progress.h"
#include "engine/result_list.h"
#include "engine/run_host.h"

namespace kelvane::test {

// A test fills in the root, rules, priorities and rows before the run, and reads the recorded
// calls afterwards. The records only grow: using one host for two runs leaves the second run's
// entries after the first's. Rules and rows are handed out by reference, so changes made from
// onStep act on the very lists the run was given.
class TestHost : public RunHost {
  public:
    std::string root;
    RuleList nodel;
    RuleList xdel;
    std::optional<PriorityClass> searchPriority = PriorityClass::Normal;
    std::optional<PriorityClass> deletePriority = PriorityClass::Normal;

    // What the run did.
    std::vector<std::string> folderTexts;
    std::vector<std::string> statusTexts;
    std::vector<bool> runActive;
    std::vector<std::pair<int, int>> progress;  // (total, current) at each repaint
    // A count and not a flag, so a test can tell one end from two.
    int searchEnded = 0;
    std::vector<ReadFailure> unreadable;
    std::vector<TrashFailure> trashFailures;
    std::vector<TrashRecord> moved;
    std::vector<MovedRows> movedRows;

    // Called at the end of every step that shows something, on the main thread.
    std::function<void()> onStep;

    std::string SearchRoot() const override { return root; }
    std::optional<PriorityClass> SearchPriority() const override { return searchPriority; }
    std::optional<PriorityClass> DeletePriority() const override { return deletePriority; }
    const RuleList& NodelRules() const override { return nodel; }
    const RuleList& XdelRules() const override { return xdel; }
    ResultList& Rows() override { return rows; }
    // The value is stored before Step(), here and in the three calls below that do the same, so
    // onStep can read the newest one with back().
    void SetRunActive(bool active) override {
        runActive.push_back(active);
        Step();
    }
    void ShowFolderText(const std::string& text) override {
        folderTexts.push_back(text);
        Step();
    }
    void ShowStatusText(const std::string& text) override {
        statusTexts.push_back(text);
        Step();
    }
    void ProgressChanged() override {
        // The counters are copied as they stand at this call; later changes to them do not alter
        // the pair.
        progress.emplace_back(ProgressTotal, ProgressCurrent);
        Step();
    }
    // This call and the three reports after it do not reach onStep; a test that must act on them
    // has to look at the records from a later step or after the run.
    void SearchEnded() override { ++searchEnded; }
    void FoldersUnreadable(const std::vector<ReadFailure>& failures) override {
        unreadable.insert(unreadable.end(), failures.begin(), failures.end());
    }
    void TrashFailed(const std::vector<TrashFailure>& failures) override {
        trashFailures.insert(trashFailures.end(), failures.begin(), failures.end());
    }
    // Both lists are appended in the same call, in the order received, and calls are not marked
    // off from one another.
    void TrashMoved(const std::vector<TrashRecord>& items,
                    const std::vector<MovedRows>& itemRows) override {
        moved.insert(moved.end(), items.begin(), items.end());
        movedRows.insert(movedRows.end(), itemRows.begin(), itemRows.end());
    }

    ResultList rows;

  private:
    void Step() {
        // Calling an empty std::function throws, so an unset hook is skipped. A set hook runs
        // inside the run's own call, which continues only when it returns.
        if (onStep) {
            onStep();
        }
    }
};

}  // namespace kelvane::test
