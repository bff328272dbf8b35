/*
 * Returns the host to its idle state after a run and builds the row count caption shown then.
 */
#include "engine/run_host.h"

#include "engine/progress.h"
#include "platform/priority.h"

namespace kelvane {

std::string ResultCountText(std::size_t rows) {
    std::string text = "検索結果 ";
    text.append(std::to_string(rows)).append(" 件");
    return text;
}

void FinishRun(RunHost& host, int workerThreadId) {
    host.SetRunActive(false);
    host.SortRows();
    // Reset before ProgressChanged, which repaints at once and would otherwise draw the old
    // position.
    ProgressCurrent = 0;
    host.ProgressChanged();
    host.ShowFolderText(ResultCountText(host.Rows().size()));
    SetThreadPriorityClass(workerThreadId, PriorityClass::Normal);
}

}  // namespace kelvane
