#include "engine/prune_index.h"

#include <algorithm>

#include "engine/pattern_automaton.h"

namespace kelvane {

namespace {

// The nearest node at or above `node`, along the links in `up`, that is its own link (a row
// path not yet given its first target); -1 when there is none. Compresses the links walked.
int FindOpen(std::vector<int>& up, int node) {
    int top = node;
    while (top >= 0 && up[static_cast<std::size_t>(top)] != top) {
        top = up[static_cast<std::size_t>(top)];
    }
    while (node >= 0 && up[static_cast<std::size_t>(node)] != node) {
        const int next = up[static_cast<std::size_t>(node)];
        up[static_cast<std::size_t>(node)] = top;
        node = next;
    }
    return top;
}

}  // namespace

bool PruneScanPlain(ResultList& rows, const std::string& target, const StopRequested& stop) {
    bool removed = false;
    std::string path;
    std::size_t i = 0;
    while (i < rows.size()) {
        if (stop && stop()) {
            break;
        }
        CandidatePath(rows[i], path);
        if (PathsOverlap(target, path)) {
            rows.Remove(i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

PruneIndex::PruneIndex(std::vector<std::string> rowPaths, std::vector<std::string> targets)
    : targets_(std::move(targets)) {
    base_.reserve(rowPaths.size());
    for (auto& path : rowPaths) {
        const auto [it, added] = ids_.try_emplace(std::move(path), static_cast<int>(ids_.size()));
        base_.push_back(it->second);
    }
    first_.assign(ids_.size(), kNever);
    FindFirstTargets();

    // The rows of each target, by position in the base.
    bucketStart_.assign(targets_.size() + 1, 0);
    for (int id : base_) {
        if (first_[static_cast<std::size_t>(id)] != kNever) {
            ++bucketStart_[static_cast<std::size_t>(first_[static_cast<std::size_t>(id)]) + 1];
        }
    }
    for (std::size_t t = 0; t < targets_.size(); ++t) {
        bucketStart_[t + 1] += bucketStart_[t];
    }
    bucketItems_.resize(bucketStart_.back());
    std::vector<std::size_t> fill(bucketStart_.begin(), bucketStart_.end() - 1);
    for (std::size_t p = 0; p < base_.size(); ++p) {
        const int f = first_[static_cast<std::size_t>(base_[p])];
        if (f != kNever) {
            bucketItems_[fill[static_cast<std::size_t>(f)]++] = p;
        }
    }
    done_.assign(targets_.size(), 0);
    removed_.assign(base_.size() + 1, 0);
    expectedSize_ = base_.size();
}

void PruneIndex::FindFirstTargets() {
    if (targets_.empty() || ids_.empty()) {
        return;
    }
    // Row paths inside a target: one automaton over the row paths, read along each target in
    // order. A row path found for the first time gets that target, then leaves the automaton's
    // chains, so each row path is handed out once however often it occurs.
    {
        PatternAutomaton automaton;
        std::vector<int> idAt;
        for (const auto& [path, id] : ids_) {
            const auto node = static_cast<std::size_t>(automaton.Add(path));
            if (idAt.size() <= node) {
                idAt.resize(node + 1, -1);
            }
            idAt[node] = id;
        }
        automaton.Build();
        idAt.resize(automaton.NodeCount(), -1);
        std::vector<int> up(automaton.NodeCount());
        for (std::size_t node = 0; node < up.size(); ++node) {
            up[node] = idAt[node] >= 0                  ? static_cast<int>(node)
                       : node == PatternAutomaton::Root ? -1
                                                        : automaton.Fail(static_cast<int>(node));
        }
        std::size_t open = ids_.size();
        auto visit = [&](int state, int target) {
            for (int node = FindOpen(up, state); node >= 0; node = FindOpen(up, node)) {
                first_[static_cast<std::size_t>(idAt[static_cast<std::size_t>(node)])] = target;
                --open;
                up[static_cast<std::size_t>(node)] =
                    node == PatternAutomaton::Root ? -1 : automaton.Fail(node);
            }
        };
        for (std::size_t t = 0; t < targets_.size() && open > 0; ++t) {
            int state = PatternAutomaton::Root;
            visit(state, static_cast<int>(t));
            for (char c : targets_[t]) {
                state = automaton.Next(state, static_cast<unsigned char>(c));
                visit(state, static_cast<int>(t));
            }
        }
    }
    // Targets inside a row path: one automaton over the targets, each node knowing the first
    // target that ends there or along its failure chain, read along each row path.
    {
        PatternAutomaton automaton;
        std::vector<int> ends;
        ends.reserve(targets_.size());
        for (const auto& target : targets_) {
            ends.push_back(automaton.Add(target));
        }
        automaton.Build();
        constexpr int kNone = 0x7fffffff;
        std::vector<int> earliest(automaton.NodeCount(), kNone);
        for (std::size_t t = ends.size(); t-- > 0;) {
            earliest[static_cast<std::size_t>(ends[t])] = static_cast<int>(t);
        }
        for (int node : automaton.BreadthFirst()) {
            if (node != PatternAutomaton::Root) {
                auto& e = earliest[static_cast<std::size_t>(node)];
                e = std::min(e, earliest[static_cast<std::size_t>(automaton.Fail(node))]);
            }
        }
        for (const auto& [path, id] : ids_) {
            int state = PatternAutomaton::Root;
            int best = earliest[PatternAutomaton::Root];
            for (char c : path) {
                state = automaton.Next(state, static_cast<unsigned char>(c));
                best = std::min(best, earliest[static_cast<std::size_t>(state)]);
            }
            if (best != kNone) {
                int& f = first_[static_cast<std::size_t>(id)];
                f = f == kNever ? best : std::min(f, best);
            }
        }
    }
}

int PruneIndex::NextOverlap(const std::string& path, std::size_t from) const {
    for (std::size_t t = from; t < targets_.size(); ++t) {
        if (PathsOverlap(targets_[t], path)) {
            return static_cast<int>(t);
        }
    }
    return kNever;
}

int PruneIndex::FirstFrom(const std::string& path, int id, std::size_t from) {
    int& f = first_[static_cast<std::size_t>(id)];
    if (f != kNever && static_cast<std::size_t>(f) < from) {
        // A row whose first target has passed without removing it: only a list changed
        // behind the run's back gets here. Its next target is looked for the plain way.
        f = NextOverlap(path, from);
    }
    return f;
}

int PruneIndex::IdOf(const std::string& path, std::size_t from) {
    const auto found = ids_.find(path);
    if (found != ids_.end()) {
        FirstFrom(path, found->second, from);
        return found->second;
    }
    // A row the run did not collect: the same plain look-up.
    const int id = static_cast<int>(first_.size());
    ids_.emplace(path, id);
    first_.push_back(NextOverlap(path, from));
    return id;
}

void PruneIndex::Rebuild(std::size_t from, const ResultList& rows) {
    base_.resize(rows.size());
    for (std::size_t p = 0; p < rows.size(); ++p) {
        CandidatePath(rows[p], scratch_);
        base_[p] = IdOf(scratch_, from);
    }
    std::fill(bucketStart_.begin(), bucketStart_.end(), 0);
    for (int id : base_) {
        const int f = first_[static_cast<std::size_t>(id)];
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
        const int f = first_[static_cast<std::size_t>(base_[p])];
        if (f != kNever && static_cast<std::size_t>(f) >= from) {
            bucketItems_[fill[static_cast<std::size_t>(f)]++] = p;
        }
    }
    std::fill(done_.begin() + static_cast<std::ptrdiff_t>(from), done_.end(), 0);
    removed_.assign(base_.size() + 1, 0);
    expectedSize_ = base_.size();
}

bool PruneIndex::Candidates(std::size_t target, const ResultList& rows,
                            std::vector<std::size_t>& out) {
    out.clear();
    for (std::size_t k = bucketStart_[target]; k < bucketStart_[target + 1]; ++k) {
        const std::size_t p = bucketItems_[k];
        const std::size_t index = p - RemovedBefore(p);
        if (index >= rows.size()) {
            return false;
        }
        CandidatePath(rows[index], scratch_);
        const auto found = ids_.find(scratch_);
        const int id = found == ids_.end() ? -1 : found->second;
        // The row in that place need not be the one indexed (the list may have been sorted),
        // but one whose first target is this one does as well: as many such rows are in the
        // list as the bucket holds.
        if (id != base_[p] &&
            (id < 0 || FirstFrom(scratch_, id, target) != static_cast<int>(target))) {
            return false;
        }
        out.push_back(index);
    }
    return true;
}

bool PruneIndex::Prune(std::size_t target, ResultList& rows) {
    if (target >= targets_.size() || done_[target]) {
        return false;
    }
    if (rows.size() != expectedSize_) {
        Rebuild(target, rows);
    }
    std::vector<std::size_t> indexes;
    if (!Candidates(target, rows, indexes)) {
        Rebuild(target, rows);
        Candidates(target, rows, indexes);
    }
    done_[target] = 1;
    if (indexes.empty()) {
        return false;
    }
    rows.RemoveIndexes(indexes);
    for (std::size_t k = bucketStart_[target]; k < bucketStart_[target + 1]; ++k) {
        MarkRemoved(bucketItems_[k]);
    }
    expectedSize_ -= indexes.size();
    return true;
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
