/*
 * Decides by plain nested loops which ticked paths and result rows are dropped or kept. One loop
 * thins the ticked paths against the unticked ones; two scans over the rows either remove those at
 * or below a target or list their indexes. The scans are reached through the TargetRows interface,
 * and the last function bundles both parts into a DeletionAlgorithms value. No row path is cached
 * between calls, so a scan sees the rows as earlier removals left them.
 */
#include "tests/support/plain_algorithms.h"

#include <memory>

namespace kelvane::test {

namespace {

// Every row against the target, scan after scan.
class ScannedTargetRows final : public TargetRows {
  public:
    explicit ScannedTargetRows(std::vector<std::string> targets) : targets_(std::move(targets)) {}

    bool Prune(std::size_t target, ResultList& rows, const StopRequested& stop) override {
        return PruneScanPlain(rows, targets_[target], stop);
    }
    std::vector<std::size_t> Keep(std::size_t target, ResultList& rows) override {
        return CoveredRowsPlain(rows, targets_[target]);
    }

  private:
    std::vector<std::string> targets_;
};

// The row paths go unused because a scan reads them from the rows again. The targets are copied
// into the object, so it does not depend on the caller's vector.
std::unique_ptr<TargetRows> ScanTargetRows(const std::vector<std::string>& /*rowPaths*/,
                                           const std::vector<std::string>& targets) {
    return std::make_unique<ScannedTargetRows>(targets);
}

}  // namespace

std::vector<std::string> DropOverlappingPlain(std::vector<std::string> ticked,
                                              const std::vector<std::string>& unticked,
                                              const StopRequested& stop,
                                              std::vector<SparedPath>* spared) {
    for (;;) {
        bool nothingDropped = true;
        // A stop returns the list as thinned so far, which may still hold overlapping paths.
        if (stop && stop()) {
            break;
        }
        std::size_t k = 0;
        while (k < ticked.size()) {
            for (const auto& u : unticked) {
                if (PathsOverlap(ticked[k], u)) {
                    if (spared != nullptr) {
                        spared->push_back({ticked[k], u});
                    }
                    ticked.erase(ticked.begin() + static_cast<std::ptrdiff_t>(k));
                    // With the ++k below, a drop at 5 resumes at 4, and a drop at 0 or 1 resumes
                    // at 1. After a drop at 0, the entry that slid into its place waits for the
                    // next pass, which is why a pass with a drop is not the last one unless
                    // stopped.
                    k = k >= 2 ? k - 2 : 0;
                    nothingDropped = false;
                    // ticked[k] is now another entry or past the end, so this search must end
                    // here; a drop records one pair, with the first unticked path that overlaps.
                    break;
                }
            }
            ++k;
        }
        if (nothingDropped) {
            break;
        }
    }
    return ticked;
}

bool PruneScanPlain(ResultList& rows, const std::string& target, const StopRequested& stop) {
    bool removed = false;
    std::string path;
    std::size_t i = 0;
    while (i < rows.size()) {
        if (stop && stop()) {
            break;
        }
        CandidatePath(rows[i], path);
        if (PathAtOrBelow(path, target)) {
            rows.Remove(i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

std::vector<std::size_t> CoveredRowsPlain(const ResultList& rows, const std::string& target) {
    std::vector<std::size_t> indexes;
    std::string path;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CandidatePath(rows[i], path);
        if (PathAtOrBelow(path, target)) {
            indexes.push_back(i);
        }
    }
    return indexes;
}

DeletionAlgorithms PlainDeletionAlgorithms() {
    DeletionAlgorithms plain;
    plain.dropOverlapping = DropOverlappingPlain;
    plain.targetRows = ScanTargetRows;
    return plain;
}

}  // namespace kelvane::test
