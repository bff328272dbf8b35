#include "engine/prune_index.h"

#include <algorithm>

namespace kelvane {

namespace {

// TargetRows over a PruneIndex.
class IndexedTargetRows final : public TargetRows {
  public:
    IndexedTargetRows(const std::vector<std::string>& rowPaths,
                      const std::vector<std::string>& targets)
        : index_(rowPaths, targets) {}

    bool Prune(std::size_t target, ResultList& rows, const StopRequested& stop) override {
        return rows.size() != 0 && !(stop && stop()) && index_.Prune(target, rows);
    }
    std::vector<std::size_t> Keep(std::size_t target, ResultList& rows) override {
        return index_.Keep(target, rows);
    }

  private:
    PruneIndex index_;
};

}  // namespace

std::unique_ptr<TargetRows> IndexTargetRows(const std::vector<std::string>& rowPaths,
                                            const std::vector<std::string>& targets) {
    return std::make_unique<IndexedTargetRows>(rowPaths, targets);
}

PruneIndex::PruneIndex(const std::vector<std::string>& rowPaths, std::vector<std::string> targets)
    : targets_(std::move(targets)), rowPaths_(rowPaths) {
    isRowPath_.assign(rowPaths_.NodeCount(), 0);
    base_.resize(rowPaths.size());
    for (std::size_t p = 0; p < rowPaths.size(); ++p) {
        base_[p] = rowPaths_.End(p);
        isRowPath_[static_cast<std::size_t>(base_[p])] = 1;
    }
    first_.assign(rowPaths_.NodeCount(), kNever);
    FindFirstTargets(rowPaths);
    done_.assign(targets_.size(), 0);
    Bucket(0);
}

void PruneIndex::FindFirstTargets(const std::vector<std::string>& rowPaths) {
    if (targets_.empty() || rowPaths.empty()) {
        return;
    }
    // The targets' trie, each node knowing the first target whose plan path ends there. A
    // row path read down it meets, at each '/' it reads, the folder targets it lies below,
    // and at its end the target that is its own item (a file's plan path, or a folder's one
    // '/' further down). One walk per distinct row path, each byte looked at once.
    const PatternAutomaton trie(targets_);
    constexpr int kNone = 0x7fffffff;
    std::vector<int> earliest(trie.NodeCount(), kNone);
    for (std::size_t t = targets_.size(); t-- > 0;) {
        earliest[static_cast<std::size_t>(trie.End(t))] = static_cast<int>(t);
    }
    std::vector<char> read(rowPaths_.NodeCount(), 0);
    for (std::size_t p = 0; p < rowPaths.size(); ++p) {
        const auto id = static_cast<std::size_t>(rowPaths_.End(p));
        if (read[id]) {
            continue;
        }
        read[id] = 1;
        int best = kNone;
        int node = PatternAutomaton::Root;
        for (char c : rowPaths[p]) {
            node = trie.Child(node, static_cast<unsigned char>(c));
            if (node < 0) {
                break;
            }
            if (c == '/') {
                best = std::min(best, earliest[static_cast<std::size_t>(node)]);
            }
        }
        if (node >= 0) {
            best = std::min(best, earliest[static_cast<std::size_t>(node)]);
            const int folder = trie.Child(node, '/');
            if (folder >= 0) {
                best = std::min(best, earliest[static_cast<std::size_t>(folder)]);
            }
        }
        if (best != kNone) {
            first_[id] = best;
        }
    }
}

void PruneIndex::Bucket(std::size_t from) {
    bucketStart_.assign(targets_.size() + 1, 0);
    auto firstOf = [&](std::size_t p) { return first_[static_cast<std::size_t>(base_[p])]; };
    for (std::size_t p = 0; p < base_.size(); ++p) {
        const int f = firstOf(p);
        if (f != kNever && static_cast<std::size_t>(f) >= from) {
            ++bucketStart_[static_cast<std::size_t>(f) + 1];
        }
    }
    for (std::size_t t = 0; t < targets_.size(); ++t) {
        bucketStart_[t + 1] += bucketStart_[t];
    }
    bucketItems_.resize(bucketStart_.back());
    std::vector<std::size_t> fill(bucketStart_.begin(), bucketStart_.end() - 1);
    for (std::size_t p = 0; p < base_.size(); ++p) {
        const int f = firstOf(p);
        if (f != kNever && static_cast<std::size_t>(f) >= from) {
            bucketItems_[fill[static_cast<std::size_t>(f)]++] = p;
        }
    }
    handedOn_.clear();
    kept_.clear();
    removed_.assign(base_.size() + 1, 0);
    expectedSize_ = base_.size();
}

std::vector<std::size_t> PruneIndex::Items(std::size_t target) const {
    std::vector<std::size_t> items(
        bucketItems_.begin() + static_cast<std::ptrdiff_t>(bucketStart_[target]),
        bucketItems_.begin() + static_cast<std::ptrdiff_t>(bucketStart_[target + 1]));
    if (const auto it = handedOn_.find(target); it != handedOn_.end()) {
        items.insert(items.end(), it->second.begin(), it->second.end());
    }
    return items;
}

int PruneIndex::IdOf(const DeleteCandidate& row) {
    CandidatePath(row, scratch_);
    int node = PatternAutomaton::Root;
    for (char c : scratch_) {
        node = rowPaths_.Child(node, static_cast<unsigned char>(c));
        if (node < 0) {
            break;
        }
    }
    if (node >= 0 && isRowPath_[static_cast<std::size_t>(node)]) {
        return node;
    }
    // A row the run did not collect: only a list changed behind the run's back has one.
    const auto [it, added] = otherIds_.try_emplace(scratch_, static_cast<int>(first_.size()));
    if (added) {
        first_.push_back(NextCovering(scratch_, 0));
    }
    return it->second;
}

int PruneIndex::NextCovering(const std::string& path, std::size_t from) const {
    for (std::size_t t = from; t < targets_.size(); ++t) {
        if (PathAtOrBelow(path, targets_[t])) {
            return static_cast<int>(t);
        }
    }
    return kNever;
}

int PruneIndex::FirstFrom(int id, std::size_t from) {
    int& f = first_[static_cast<std::size_t>(id)];
    if (f != kNever && static_cast<std::size_t>(f) < from) {
        // A row whose first target has passed without removing it: again only a list changed
        // behind the run's back. Its next target is looked for the plain way.
        f = NextCovering(scratch_, from);
    }
    return f;
}

void PruneIndex::Rebuild(std::size_t from, const ResultList& rows) {
    base_.resize(rows.size());
    for (std::size_t p = 0; p < rows.size(); ++p) {
        base_[p] = IdOf(rows[p]);
        FirstFrom(base_[p], from);
    }
    Bucket(from);
}

bool PruneIndex::Candidates(std::size_t target, const ResultList& rows,
                            std::vector<std::size_t>& out) {
    out.clear();
    for (const std::size_t p : Items(target)) {
        const std::size_t index = p - RemovedBefore(p);
        if (index >= rows.size()) {
            return false;
        }
        // The row in that place need not be the one indexed (the list may have been sorted),
        // but one whose first target is this one does as well: as many such rows are in the
        // list as the bucket holds.
        const int id = IdOf(rows[index]);
        if (id != base_[p] && FirstFrom(id, target) != static_cast<int>(target)) {
            return false;
        }
        out.push_back(index);
    }
    std::sort(out.begin(), out.end());
    return true;
}

std::vector<std::size_t> PruneIndex::RowsOf(std::size_t target, ResultList& rows, bool takeKept) {
    if (rows.size() != expectedSize_) {
        Rebuild(target, rows);
    }
    if (takeKept) {
        TakeKept(target);
    }
    std::vector<std::size_t> indexes;
    if (!Candidates(target, rows, indexes)) {
        Rebuild(target, rows);
        Candidates(target, rows, indexes);
    }
    return indexes;
}

void PruneIndex::TakeKept(std::size_t target) {
    for (std::size_t k = 0; k < kept_.size();) {
        if (!PathAtOrBelow(kept_[k].path, targets_[target])) {
            ++k;
            continue;
        }
        first_[static_cast<std::size_t>(kept_[k].id)] = static_cast<int>(target);
        handedOn_[target].push_back(kept_[k].place);
        kept_[k] = std::move(kept_.back());
        kept_.pop_back();
    }
}

bool PruneIndex::Prune(std::size_t target, ResultList& rows) {
    if (target >= targets_.size() || done_[target]) {
        return false;
    }
    const std::vector<std::size_t> indexes = RowsOf(target, rows, true);
    done_[target] = 1;
    if (indexes.empty()) {
        return false;
    }
    rows.RemoveIndexes(indexes);
    for (const std::size_t p : Items(target)) {
        MarkRemoved(p);
    }
    expectedSize_ -= indexes.size();
    return true;
}

std::vector<std::size_t> PruneIndex::Keep(std::size_t target, ResultList& rows) {
    if (target >= targets_.size() || done_[target]) {
        return {};
    }
    // Rows kept before that lie at or below this target too are unticked already and stay kept.
    const std::vector<std::size_t> indexes = RowsOf(target, rows, false);
    done_[target] = 1;
    // The rows in those places may be other rows of this target than the ones indexed there
    // (a sorted list); each place is kept with the row now in it.
    std::vector<std::size_t> places = Items(target);
    std::sort(places.begin(), places.end());
    for (std::size_t k = 0; k < places.size() && k < indexes.size(); ++k) {
        const int id = IdOf(rows[indexes[k]]);
        kept_.push_back({places[k], id, scratch_});
    }
    return indexes;
}

std::size_t PruneIndex::RemovedBefore(std::size_t position) const {
    std::size_t sum = 0;
    for (std::size_t i = position; i > 0; i &= i - 1) {
        sum += static_cast<std::size_t>(removed_[i]);
    }
    return sum;
}

void PruneIndex::MarkRemoved(std::size_t position) {
    for (std::size_t i = position + 1; i < removed_.size(); i += i & (~i + 1)) {
        ++removed_[i];
    }
}

}  // namespace kelvane
