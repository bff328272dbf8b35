#include "ui/run_controller.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/del_plan.h"

namespace kelvane {

namespace {

// What Settle does with a worker: serve the step it waits on, or wait for its end (serving
// its steps), telling it to stop first or not.
enum class WorkerCall { Serve, Wait, StopAndWait };

// Does `call` with the search or the deletion worker alike, and forgets the worker once it has
// finished (its steps have all run by then, so it joins at once). Main thread.
template <class Run>
void Settle(std::unique_ptr<Run>& run, WorkerCall call) {
    if (!run) {
        return;
    }
    switch (call) {
        case WorkerCall::Serve:
            run->ServePendingStep();
            if (!run->Finished()) {
                return;
            }
            break;
        case WorkerCall::StopAndWait:
            if (!run->Finished()) {
                run->Terminate();
            }
            break;
        case WorkerCall::Wait:
            break;
    }
    run->WaitFor();
    run.reset();
}

}  // namespace

RunController::RunController(RunHost& host, const DirectoryLister& lister, Trash& trash,
                             QObject* parent)
    : QObject(parent), host_(host), lister_(lister), trash_(trash) {
    // Called on the sorting thread: only posts. The host waits for the sort before it goes.
    sorter_ = std::make_unique<BackgroundSort>([this] {
        QMetaObject::invokeMethod(this, &RunController::SortFinished, Qt::QueuedConnection);
    });
}

// The host has waited for every worker (WaitForWorkers) and put in any sort (FinishSort) before
// it goes.
RunController::~RunController() = default;

void RunController::SetRunActive(bool active) {
    phase_ = active ? RunPhase::Running : RunPhase::Idle;
}

std::function<void()> RunController::Wake() {
    // Called on the worker thread: only posts. The host waits for every worker before the
    // controller goes, so `this` is alive whenever this runs.
    return [this] {
        QMetaObject::invokeMethod(this, &RunController::ServeWorkers, Qt::QueuedConnection);
    };
}

void RunController::ServeWorkers() {
    // Only the runs' own steps move the phase (the first to Running, the last to Idle): an
    // older worker that ends here leaves a newer run that is starting as it is.
    Settle(findThread_, WorkerCall::Serve);
    Settle(delThread_, WorkerCall::Serve);
    emit WorkersSettled();
}

bool RunController::WorkerRunning() const {
    // A deletion worker counts until it has been let go (the wake-up that follows its end):
    // only then does the host let go what the deletion held.
    return phase_ != RunPhase::Idle || (findThread_ && !findThread_->Finished()) ||
           delThread_ != nullptr || sorter_->Running();
}

void RunController::WaitForWorkers(bool stop) {
    // Each worker's first and last steps are served meanwhile: its run leaves Starting and
    // Running as it would have otherwise.
    const WorkerCall call = stop ? WorkerCall::StopAndWait : WorkerCall::Wait;
    Settle(findThread_, call);
    Settle(delThread_, call);
    emit WorkersSettled();
}

void RunController::StartSearch() {
    // The previous search is past its last step; let it end before it is replaced.
    Settle(findThread_, WorkerCall::Wait);
    deleting_ = false;
    findThread_ = std::make_unique<FFind>(host_, lister_, Wake());
    phase_ = RunPhase::Starting;
    findThread_->Start();
}

void RunController::StartDeletion(std::function<void(DeletionOptions&)> prepare) {
    FinishSort();
    phase_ = RunPhase::Starting;
    SortForDeletion(
        host_.Rows(), [this](std::function<void()> sorted) { SortList(std::move(sorted)); },
        [this, prepare = std::move(prepare)] { StartDeletionRun(prepare); });
}

void RunController::StartDeletionRun(const std::function<void(DeletionOptions&)>& prepare) {
    // The previous deletion is past its last step; let it end before it is replaced.
    Settle(delThread_, WorkerCall::Wait);
    DeletionOptions options;
    deleting_ = true;
    prepare(options);
    delThread_ = std::make_unique<FDel>(host_, trash_, Wake(), std::move(options));
    delThread_->Start();
}

void RunController::Stop() {
    if (phase_ != RunPhase::Running) {
        return;
    }
    WaitForWorkers(true);
}

// ---- Sorting ----

void RunController::SortList(std::function<void()> then) {
    ResultList& rows = host_.Rows();
    if (sorter_->Running()) {
        // The order being computed is for the old sort state: it is thrown away and the
        // list sorted again under the new one. The first `then` still runs afterwards.
        resortWanted_ = true;
        return;
    }
    if (rows.size() < kBackgroundSortRows) {
        rows.Sort();
        if (then) {
            then();
        }
        return;
    }
    afterSort_ = std::move(then);
    emit SortingChanged(true);
    sorter_->Start(rows.Rows(), rows.SortColumn(), rows.SortDirection());
}

void RunController::SortFinished() {
    if (!sorter_->Ready()) {
        return;  // taken already (FinishSort)
    }
    ResultList& rows = host_.Rows();
    std::vector<std::uint32_t> order = sorter_->Take();
    if (resortWanted_) {
        resortWanted_ = false;
        sorter_->Start(rows.Rows(), rows.SortColumn(), rows.SortDirection());
        return;
    }
    rows.Reorder(std::move(order));
    emit SortingChanged(false);
    if (auto then = std::exchange(afterSort_, nullptr)) {
        then();
    }
}

void RunController::FinishSort(bool runThen) {
    if (!sorter_->Running()) {
        return;
    }
    ResultList& rows = host_.Rows();
    std::vector<std::uint32_t> order = sorter_->Take();
    if (resortWanted_) {
        resortWanted_ = false;
        rows.Sort();
    } else {
        rows.Reorder(std::move(order));
    }
    emit SortingChanged(false);
    auto then = std::exchange(afterSort_, nullptr);
    if (then && runThen) {
        then();
    } else if (then) {
        phase_ = RunPhase::Idle;  // the deletion it would have started never starts
        emit WorkersSettled();
    }
}

}  // namespace kelvane
