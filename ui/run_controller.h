// The window's runs without the window: where they stand (the run phase), the search and
// deletion workers and waiting for them, and the list sorted on a thread of its own.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "engine/del_th.h"
#include "engine/find_th.h"
#include "engine/run_host.h"
#include "platform/directory.h"
#include "platform/trash.h"
#include "ui/background_sort.h"

namespace kelvane {

// Where the window's runs stand; the commands follow it.
enum class RunPhase {
    Idle,      // no run: Search and Delete are taken
    Starting,  // a run was asked for and its first step has not run yet (a deletion's list
               // may still be sorting): the commands are not locked yet, but a second
               // Search or Delete is refused
    Running,   // from the run's first step to its last: Search and Delete locked, Stop on
};

// The runs of one host (the window), and their workers.
//
// Workers: a run is started by StartSearch or StartDeletion and hands its steps to the main
// thread through queued calls to ServeWorkers. The controller keeps each worker until it has
// finished, so it always knows whether one still runs; it never tells a finished worker to
// stop, and the host waits for every worker (WaitForWorkers) before it goes, so no worker
// touches it afterwards.
//
// Thread: main thread only. The host, the lister and the trash must outlive the controller's
// workers.
class RunController final : public QObject {
    Q_OBJECT
  public:
    RunController(RunHost& host, const DirectoryLister& lister, Trash& trash,
                  QObject* parent = nullptr);
    ~RunController() override;

    RunPhase Phase() const { return phase_; }
    // The run started last is a deletion.
    bool Deleting() const { return deleting_; }
    // RunHost::SetRunActive: only the runs' own steps move the phase from Starting (the
    // first to Running, the last to Idle), so an older worker that ends meanwhile leaves a
    // newer run that is starting as it is.
    void SetRunActive(bool active);
    // Makes a search run of the host and starts it; the phase becomes Starting. Idle only.
    void StartSearch();
    // A deletion run of the host: the phase becomes Starting, the list is sorted for it
    // (SortForDeletion, in the background for a long list), then the run is made, `prepare`
    // filling in its options, and started. Idle only.
    void StartDeletion(std::function<void(DeletionOptions&)> prepare);
    // Tells the run that is running to stop and waits for it. Nothing unless Running.
    void Stop();
    // Waits for every worker that has not finished, serving its steps; with `stop`, tells it
    // to stop first. Then forgets it.
    void WaitForWorkers(bool stop);

    // Whether a run has started and not ended, a worker is still handing over its last
    // steps (a search's end box), or the list is being sorted in the background.
    bool WorkerRunning() const;
    // No run is going and the last deletion's worker has been let go.
    bool DeletionLetGo() const { return phase_ == RunPhase::Idle && !delThread_; }

    // Lists of at least this many rows are sorted on a thread of their own, and the order is
    // put in when it is ready; shorter lists are sorted at once.
    static constexpr std::size_t kBackgroundSortRows = 50000;
    // Sorts the host's list under its sort state, then runs `then`: at once for a short list,
    // else on a thread of its own, the order put in (and `then` run) from the event loop. A
    // sort wanted while one runs starts again when that one ends.
    void SortList(std::function<void()> then);
    // Before the list changes: a background sort is waited for and put in (and its `then`
    // run when `runThen`; a deletion it would have started never starts otherwise).
    void FinishSort(bool runThen = true);

  signals:
    // Workers were served or waited for, or a starting run was given up: the host may let
    // go what a deletion held (DeletionLetGo).
    void WorkersSettled();
    // A background sort started (true) or its order was put in (false). The ticks are locked
    // meanwhile: a tick is part of the sort key.
    void SortingChanged(bool sorting);

  private:
    std::function<void()> Wake();
    // Serves the pending step of either worker, and forgets a worker that has finished.
    void ServeWorkers();
    void StartDeletionRun(const std::function<void(DeletionOptions&)>& prepare);
    void SortFinished();

    RunHost& host_;
    const DirectoryLister& lister_;
    Trash& trash_;
    std::unique_ptr<FFind> findThread_;
    std::unique_ptr<FDel> delThread_;
    RunPhase phase_ = RunPhase::Idle;
    bool deleting_ = false;
    std::unique_ptr<BackgroundSort> sorter_;
    std::function<void()> afterSort_;
    bool resortWanted_ = false;
};

}  // namespace kelvane
