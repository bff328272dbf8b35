// Which ticked rows of the result list Delete would leave as the ticks stand now, and what
// spares each: the preview's own rule (PreviewSparedRows), kept beside the list for the list
// model to draw.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/row_store.h"

namespace kelvane {

// The marks are kept by row (DeleteCandidate::Record: a row's copies share it), not by index,
// so they follow the rows through sorts, removals and 元に戻す, which puts back copies of the
// rows it took. A list shorter than BackgroundRows() is computed at once; a longer one on a
// thread of its own from a copy of the rows, and the marks put in from the event loop. Each
// request has a generation: a request made while a computation runs makes that one stale (its
// result is dropped when it comes), and Wanted asks for the rows again once it has ended.
// The marks in force stay until the new ones are in.
// Thread: main thread; the computing thread only reads its copy of the rows and posts back.
class SparedMarks final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::size_t kBackgroundRows = 10000;

    explicit SparedMarks(QObject* parent = nullptr);
    ~SparedMarks() override;  // waits for a computation still running

    void SetBackgroundRows(std::size_t rows) { backgroundRows_ = rows; }
    std::size_t BackgroundRows() const { return backgroundRows_; }

    // Computes the marks of `rows` (every row of the list, compacted) anew.
    void Recompute(const std::vector<DeleteCandidate>& rows);
    // Forgets every mark, and drops the result of a computation still running (a new search).
    void Clear();
    // A computation is running or waits for one to end.
    bool Computing() const { return running_; }

    // The plan path that spares `row` (the row that spares it, or the entry kept in it), or
    // null when the marks do not have the row as spared.
    const std::string* SparedBy(const DeleteCandidate& row) const;
    std::size_t Count() const { return marks_.rows.size(); }

  signals:
    // Other marks are in force.
    void Changed();
    // A request came while a computation ran, which has now ended: the owner asks again with the
    // rows as they are now (Recompute).
    void Wanted();

  private:
    struct Marks {
        // Each spared row's record and its sparing text in `texts`, by record, ascending.
        std::vector<std::pair<const void*, std::uint32_t>> rows;
        std::vector<std::string> texts;
    };
    static Marks Compute(const std::vector<DeleteCandidate>& rows, const std::atomic<bool>* stop);
    void Start(const std::vector<DeleteCandidate>& rows);
    void Finished(std::uint64_t generation, Marks marks);
    void Put(Marks marks);

    Marks marks_;
    std::size_t backgroundRows_ = kBackgroundRows;
    std::uint64_t generation_ = 0;
    bool running_ = false;
    bool wanted_ = false;  // asked for while running
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kelvane
