#include "ui/spared_marks.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "engine/del_preview.h"

namespace kelvane {

namespace {

bool RecordBefore(const std::pair<const void*, std::uint32_t>& a, const void* b) {
    return std::less<const void*>()(a.first, b);
}

// Whether any row may spare a ticked row: an unticked row, or a forced folder whose kept entry
// spares it even when ticked by hand. A list of ticked rows alone (a search without NODEL
// rules) has no marks, and needs no plan (nor a copy of its rows for a thread) to find that out.
bool AnyRowSpares(const std::vector<DeleteCandidate>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const DeleteCandidate& row) {
        return !row.Checked() ||
               (row.Reason() == DeleteReason::ForcedTarget && !row.KeptBelow().empty());
    });
}

}  // namespace

SparedMarks::SparedMarks(QObject* parent) : QObject(parent) {}

SparedMarks::~SparedMarks() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

SparedMarks::Marks SparedMarks::Compute(const std::vector<DeleteCandidate>& rows,
                                        const std::atomic<bool>* stop) {
    Marks marks;
    const std::vector<SparedRow> spared =
        PreviewSparedRows(rows, [stop] { return stop != nullptr && stop->load(); });
    // One text per sparing path: a folder left unticked often spares many rows.
    std::unordered_map<std::uint64_t, std::uint32_t> textOf;
    marks.rows.reserve(spared.size());
    for (const SparedRow& s : spared) {
        const void* record = rows[s.row].Record();
        if (record == nullptr) {
            continue;  // a row without texts is never listed
        }
        const std::uint64_t key = (std::uint64_t{s.sparedBy} << 1) | (s.keptEntry ? 1U : 0U);
        const auto [at, added] =
            textOf.emplace(key, static_cast<std::uint32_t>(marks.texts.size()));
        if (added) {
            marks.texts.push_back(SparedByText(rows, s));
        }
        marks.rows.emplace_back(record, at->second);
    }
    std::sort(marks.rows.begin(), marks.rows.end(), [](const auto& a, const auto& b) {
        return std::less<const void*>()(a.first, b.first);
    });
    return marks;
}

void SparedMarks::Recompute(const std::vector<DeleteCandidate>& rows) {
    ++generation_;  // a result still to come is of rows as they were
    if (running_) {
        wanted_ = true;
        return;
    }
    if (!AnyRowSpares(rows)) {
        Put({});
        return;
    }
    if (rows.size() < backgroundRows_) {
        Put(Compute(rows, nullptr));
        return;
    }
    Start(rows);
}

void SparedMarks::Start(const std::vector<DeleteCandidate>& rows) {
    if (thread_.joinable()) {
        thread_.join();  // the last one has posted its result: it has ended or is about to
    }
    running_ = true;
    const std::uint64_t generation = generation_;
    // The copy is made here, on the main thread (the list may change as soon as this returns);
    // the computing thread lets it go.
    thread_ = std::thread([this, generation, rows = rows] {
        Marks marks = Compute(rows, &stop_);
        if (stop_.load()) {
            return;
        }
        // Waited for before this object goes, so it is still there when the call is queued; the
        // call itself runs only while it lives.
        QMetaObject::invokeMethod(
            this,
            [this, generation, marks = std::move(marks)]() mutable {
                Finished(generation, std::move(marks));
            },
            Qt::QueuedConnection);
    });
}

void SparedMarks::Finished(std::uint64_t generation, Marks marks) {
    running_ = false;
    if (generation == generation_) {
        Put(std::move(marks));
    }
    if (std::exchange(wanted_, false)) {
        emit Wanted();
    }
}

void SparedMarks::Put(Marks marks) {
    if (marks.rows.empty() && marks_.rows.empty()) {
        return;
    }
    marks_ = std::move(marks);
    emit Changed();
}

void SparedMarks::Clear() {
    ++generation_;
    wanted_ = false;
    Put({});
}

const std::string* SparedMarks::SparedBy(const DeleteCandidate& row) const {
    const void* record = row.Record();
    const auto at = std::lower_bound(marks_.rows.begin(), marks_.rows.end(), record, RecordBefore);
    if (record == nullptr || at == marks_.rows.end() || at->first != record) {
        return nullptr;
    }
    return &marks_.texts[at->second];
}

}  // namespace kelvane
