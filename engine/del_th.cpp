#include "engine/del_th.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "engine/del_preview.h"
#include "engine/progress.h"
#include "platform/priority.h"

namespace kelvane {

namespace {

// Collecting a row costs far less than a repaint of the progress bar: a long list repaints
// about this many times while it is collected (a short one on every row), and always at its
// last row.
constexpr std::size_t kCollectRepaints = 256;
// Lists up to this long are collected in the run's first step, on the main thread; a longer
// one is copied there and its paths are made on the worker, so the window is not held up.
constexpr std::size_t kCollectOnWorkerRows = 10000;

// Targets whose trash records are got ready together (see Trash::PrepareBatch): enough that a
// disk flush for each batch costs little per target, few enough that a Stop leaves little
// prepared in vain.
constexpr std::size_t kTrashBatch = 1024;

// The item itself: a directory's plan path without its trailing '/'.
std::string ItemPath(std::string plan) {
    if (!plan.empty() && plan.back() == '/') {
        plan.pop_back();
    }
    return plan;
}

std::int32_t ToProgress(std::size_t value) {
    return static_cast<std::int32_t>(std::min<std::size_t>(value, INT32_MAX));
}

}  // namespace

FDel::FDel(RunHost& host, Trash& trash, std::function<void()> wake, DeletionOptions options)
    : RunThread(std::move(wake)), host_(host), trash_(trash), options_(std::move(options)) {}

void FDel::Start() {
    worker_.Start([this] { Execute(); });
}

void FDel::Execute() {
    worker_.Synchronize([this] { TakeRows(); });
    CollectCopiedRows();
    if (!worker_.Terminated()) {
        PlanDeletion();
    }
    worker_.Synchronize([this] { ShowTargetTotal(); });
    if (!worker_.Terminated()) {
        DeleteTargets();
    }
    worker_.Synchronize([this] { FinishDeletion(); });
    collected_ = {};
    targetPaths_ = {};
    targetRows_.reset();
    identities_ = {};
    failures_ = {};
    moved_ = {};
    movedTargets_ = {};
    movedCount_ = 0;
    movedBytes_ = 0;
    prunedRows_ = {};
}

template <typename Rows, typename Show>
void FDel::CollectFrom(const Rows& rows, const Show& show) {
    const std::size_t repaintEvery = std::max<std::size_t>(1, rows.size() / kCollectRepaints);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (worker_.Terminated()) {
            break;
        }
        if (i % repaintEvery == 0 || i + 1 == rows.size()) {
            show(i);
        }
        CollectRow(rows[i], collected_);
    }
}

void FDel::TakeRows() {
    SetThreadPriorityClass(worker_.ThreadId(), host_.DeletePriority());
    ResultList& rows = host_.Rows();
    ProgressTotal = ToProgress(rows.size());
    const auto show = [this](std::size_t i) {
        ProgressCurrent = ToProgress(i);
        host_.ProgressChanged();
    };
    if (rows.size() > kCollectOnWorkerRows) {
        // A copy of the rows is one word a row: the paths are made from it on the worker.
        rows_ = rows.Rows();
        ProgressCurrent = 0;
        host_.ProgressChanged();
    } else {
        CollectFrom(rows, show);
    }
    root_ = rows.SearchRoot();
    host_.SetRunActive(true);
    // The folders above the root the rows came from are never moved; rows no search made
    // fall back to the window's current root.
    searchRoot_ = root_.known ? root_.path : host_.SearchRoot();
    if (rows_.empty()) {
        ProgressTotal = 0;
        host_.ProgressChanged();
    }
}

void FDel::CollectCopiedRows() {
    if (rows_.empty()) {
        return;
    }
    // Each step waits for the main thread: at most one a refresh interval, and the last.
    auto shown = std::chrono::steady_clock::now();
    const auto show = [this, &shown](std::size_t i) {
        const auto now = std::chrono::steady_clock::now();
        if (i + 1 != rows_.size() && now - shown < options_.refreshInterval) {
            return;
        }
        shown = now;
        worker_.Synchronize([this, i] {
            ProgressCurrent = ToProgress(i);
            host_.ProgressChanged();
        });
    };
    CollectFrom(rows_, show);
    rows_ = {};
    worker_.Synchronize([this] {
        ProgressTotal = 0;
        host_.ProgressChanged();
    });
}

void FDel::PlanDeletion() {
    targetPaths_ = PlanTargets(
        std::move(collected_.ticked), collected_.unticked, [this] { return worker_.Terminated(); },
        nullptr, options_.algorithms.dropOverlapping);
    collected_.ticked = {};
    collected_.unticked = {};
}

void FDel::ShowTargetTotal() {
    ProgressTotal = ToProgress(targetPaths_.size());
    ProgressCurrent = 0;
    host_.ProgressChanged();
}

TrashResult MoveIfUnchanged(Trash& trash, const HeldSearchRoot& root, const std::string& item,
                            const EntryIdentity& recorded, const std::string& searchRoot) {
    const RecheckResult checked = root.Recheck(item, recorded);
    if (!checked.Ok()) {
        return {false, checked.reason};
    }
    // What was checked may be swapped in the moment before the rename: the entry is compared
    // again in its new place, and the trash puts back one that is not the listed entry.
    return trash.MoveCheckedEntryToTrash(checked.parent.Get(), checked.name, item, searchRoot,
                                         [&recorded](int folder, const std::string& name) {
                                             return EntryReasonAt(folder, name, recorded);
                                         });
}

TrashResult MoveRowIfUnchanged(Trash& trash, const DeleteCandidate& row,
                               const SearchRootIdentity& root) {
    const std::string item = CandidatePath(row);
    const std::string refusal = TargetRefusal(item, root);
    if (!refusal.empty()) {
        return {false, refusal};
    }
    const HeldSearchRoot held(root.known ? root.path : std::string(), root.device, root.inode);
    TrashResult result = MoveIfUnchanged(trash, held, item, row.Identity(), root.path);
    result.record.searchRoot = root.path;
    return result;
}

TrashResult FDel::MoveTarget(std::size_t index, const HeldSearchRoot& held) {
    const std::string item = ItemPath(targetPaths_[index]);
    const std::string refusal = TargetRefusal(item, root_);
    if (!refusal.empty()) {
        return {false, refusal};
    }
    return MoveIfUnchanged(trash_, held, item, identities_[index], searchRoot_);
}

void FDel::DeleteTargets() {
    identities_ = TargetIdentities(collected_, targetPaths_);
    collected_.recorded = {};
    targetRows_ = options_.algorithms.targetRows(collected_.rows, targetPaths_);
    collected_.rows = {};
    // Rows without a search behind them have no root to hold: every target then stays, with
    // the reason the root gives.
    const HeldSearchRoot held(root_.known ? root_.path : std::string(), root_.device, root_.inode);
    for (std::size_t i = 0; i < targetPaths_.size(); ++i) {
        if (worker_.Terminated()) {
            break;
        }
        if (i % kTrashBatch == 0) {
            std::vector<std::string> batch;
            for (std::size_t k = i; k < targetPaths_.size() && k < i + kTrashBatch; ++k) {
                batch.push_back(ItemPath(targetPaths_[k]));
            }
            trash_.PrepareBatch(batch, searchRoot_);
            ReportReserved(i);
        }
        if (options_.beforeMove) {
            options_.beforeMove(targetPaths_[i]);
        }
        // The move is decided before any row leaves the list.
        const TrashResult result = MoveTarget(i, held);
        if (result.ok) {
            ++movedCount_;
            if (!result.record.nameInTrash.empty()) {
                moved_.push_back(result.record);
                movedTargets_.push_back(i);
                moved_.back().searchRoot = searchRoot_;
                if (options_.targetMoved) {
                    options_.targetMoved(moved_.back());
                }
            }
        } else {
            // Nothing on the desktop would show this: it is reported when the run ends.
            failures_.push_back({ItemPath(targetPaths_[i]), result.error});
        }
        outcomes_.push_back({i, result.ok});
        HandOverOutcomes(false);
        if (options_.targetSent) {
            options_.targetSent(targetPaths_[i], result);
        }
    }
    // Also after a stop: the rows of every target that moved leave the list.
    HandOverOutcomes(true);
    // What was got ready for targets not reached (a Stop) goes again.
    trash_.DiscardBatch();
}

void FDel::ReportReserved(std::size_t first) {
    if (!options_.batchReserved) {
        return;
    }
    std::vector<TrashRecord> reserved = trash_.PreparedRecords();
    std::map<std::string, std::size_t> indexes;
    for (std::size_t k = first; k < targetPaths_.size() && k < first + kTrashBatch; ++k) {
        indexes.emplace(ItemPath(targetPaths_[k]), k);
    }
    for (TrashRecord& record : reserved) {
        record.searchRoot = searchRoot_;
        const auto it = indexes.find(record.originalPath);
        if (it != indexes.end() && it->second < identities_.size()) {
            record.identity = identities_[it->second];
            record.digestKey = FolderDigestKey();
            record.identityKnown = true;
        }
    }
    options_.batchReserved(reserved);
}

void FDel::HandOverOutcomes(bool now) {
    if (outcomes_.empty()) {
        return;
    }
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - lastHandOver_ < options_.refreshInterval) {
        return;
    }
    worker_.Synchronize([this] { ShowOutcomes(); });
    outcomes_.clear();
    lastHandOver_ = std::chrono::steady_clock::now();
}

void FDel::ShowOutcomes() {
    for (const TargetOutcome& outcome : outcomes_) {
        if (outcome.moved) {
            PruneForTarget(outcome.index);
        } else {
            KeepTargetRows(outcome.index);
        }
    }
}

void FDel::PruneForTarget(std::size_t index) {
    ResultList& rows = host_.Rows();
    const std::string& target = targetPaths_[index];
    // The rows it takes out are kept for 元に戻す.
    MovedRows pruned;
    rows.KeepRemoved(&pruned);
    // Never cut short by Stop: the target is in the trash, and a row left would name an entry
    // that is gone. Repeated until a scan removes nothing (TargetRows::Prune is one scan and
    // says whether it removed a row); a scan after one that removed rows finds none left, but
    // the status text is shown for it all the same.
    for (;;) {
        host_.ShowStatusText(target);
        if (!targetRows_->Prune(index, rows, {})) {
            break;
        }
    }
    rows.KeepRemoved(nullptr);
    // What went with it: the size its own row gives (a folder's counts what lies below).
    const std::string item = ItemPath(target);
    for (const DeleteCandidate& row : pruned) {
        if (CandidatePath(row) == item) {
            movedBytes_ += row.Bytes();
            break;
        }
    }
    if (!pruned.empty()) {
        prunedRows_[index] = std::move(pruned);
    }
    ShowTargetDone(index);
}

void FDel::KeepTargetRows(std::size_t index) {
    ResultList& rows = host_.Rows();
    rows.UntickIndexes(targetRows_->Keep(index, rows));
    ShowTargetDone(index);
}

void FDel::ShowTargetDone(std::size_t index) {
    if (index % kFolderTextSkipEvery != 0) {
        host_.ShowFolderText(ResultCountText(host_.Rows().size()));
    }
    ProgressCurrent = ToProgress(index);
    host_.ProgressChanged();
}

void FDel::FinishDeletion() {
    FinishRun(host_, worker_.ThreadId());
    // After the run's last step, so that no target's name shown late replaces it.
    if (movedCount_ > 0) {
        host_.ShowStatusText(TrashedText(movedCount_, movedBytes_, failures_.size()));
    }
    if (!failures_.empty()) {
        host_.TrashFailed(failures_);
    }
    if (!moved_.empty()) {
        std::vector<MovedRows> rows(moved_.size());
        for (std::size_t k = 0; k < moved_.size(); ++k) {
            const auto pruned = prunedRows_.find(movedTargets_[k]);
            if (pruned != prunedRows_.end()) {
                rows[k] = std::move(pruned->second);
            }
        }
        host_.TrashMoved(moved_, rows);
    }
}

std::string TrashedText(std::size_t moved, std::uint64_t bytes, std::size_t stayed) {
    std::string text =
        std::to_string(moved) + " 件をごみ箱に移動しました（合計 " + BytesText(bytes) + "）";
    if (stayed > 0) {
        text += "、" + std::to_string(stayed) + " 件は残りました";
    }
    return text;
}

}  // namespace kelvane
