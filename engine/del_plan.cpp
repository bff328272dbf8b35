#include "engine/del_plan.h"

#include <algorithm>
#include <unordered_map>

#include "engine/pattern_automaton.h"
#include "platform/path_kind.h"

namespace kelvane {

namespace {

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The marks below hold 1 + the index of an unticked path (0: none), so that the plan can name
// the row that spares a path: the first unticked path in row order that overlaps it.

// The earlier of two marks.
std::size_t Earlier(std::size_t a, std::size_t b) {
    return a == 0 ? b : (b == 0 ? a : std::min(a, b));
}

// overlaps[i] set when some unticked path lies inside ticked[i].
void MarkHoldingUnticked(const std::vector<std::string>& ticked,
                         const std::vector<std::string>& unticked,
                         std::vector<std::size_t>& overlaps) {
    const PatternAutomaton automaton(unticked);
    // A state holds a match when an unticked path ends there or anywhere along its failure
    // chain; the breadth-first order has every failure node ready before its users.
    // The earliest of them is kept.
    std::vector<std::size_t> match(automaton.NodeCount(), 0);
    for (std::size_t i = 0; i < unticked.size(); ++i) {
        auto& end = match[static_cast<std::size_t>(automaton.End(i))];
        end = Earlier(end, i + 1);
    }
    for (int node : automaton.BreadthFirst()) {
        auto& own = match[static_cast<std::size_t>(node)];
        if (node != PatternAutomaton::Root) {
            own = Earlier(own, match[static_cast<std::size_t>(automaton.Fail(node))]);
        }
    }
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        int state = PatternAutomaton::Root;
        std::size_t found = match[PatternAutomaton::Root];  // an empty unticked path
        for (char c : ticked[i]) {
            state = automaton.Next(state, static_cast<unsigned char>(c));
            found = Earlier(found, match[static_cast<std::size_t>(state)]);
        }
        overlaps[i] = Earlier(overlaps[i], found);
    }
}

// overlaps[i] set when ticked[i] lies inside some unticked path.
void MarkInsideUnticked(const std::vector<std::string>& ticked,
                        const std::vector<std::string>& unticked,
                        std::vector<std::size_t>& overlaps) {
    const PatternAutomaton automaton(ticked);
    // Every state reached while reading the unticked paths is a substring of one of them, and
    // so is everything along its failure chain: mark the states (with the first unticked path
    // that reached them), then hand the earliest marks down the chains, deepest nodes first.
    std::vector<std::size_t> seen(automaton.NodeCount(), 0);
    seen[PatternAutomaton::Root] = 1;  // the empty text lies in every unticked path
    for (std::size_t u = 0; u < unticked.size(); ++u) {
        int state = PatternAutomaton::Root;
        for (char c : unticked[u]) {
            state = automaton.Next(state, static_cast<unsigned char>(c));
            auto& mark = seen[static_cast<std::size_t>(state)];
            if (mark == 0) {
                mark = u + 1;
            }
        }
    }
    const auto& order = automaton.BreadthFirst();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it != PatternAutomaton::Root) {
            auto& below = seen[static_cast<std::size_t>(automaton.Fail(*it))];
            below = Earlier(below, seen[static_cast<std::size_t>(*it)]);
        }
    }
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        overlaps[i] = Earlier(overlaps[i], seen[static_cast<std::size_t>(automaton.End(i))]);
    }
}

}  // namespace

bool PathsOverlap(std::string_view a, std::string_view b) {
    return Holds(a, b) || Holds(b, a);
}

bool PathAtOrBelow(std::string_view path, std::string_view target) {
    if (!target.empty() && target.back() == '/') {
        return path.starts_with(target) || path == target.substr(0, target.size() - 1);
    }
    return path == target;
}

std::string PlanPath(const DeleteCandidate& row) {
    std::string path;
    if (CandidatePath(row, path) == PathIs::Directory) {
        path.push_back('/');
    }
    return path;
}

void CollectRow(const DeleteCandidate& row, CollectedPaths& paths) {
    std::string rowPath;
    const PathIs kind = CandidatePath(row, rowPath);
    std::string plan = rowPath;
    if (kind == PathIs::Directory) {
        plan.push_back('/');
    }
    if (row.Checked()) {
        paths.recorded.push_back({paths.rows.size(), row.Identity(), kind == PathIs::Directory});
    }
    // A folder that holds an entry a NODEL rule keeps never moves whole, even ticked by hand:
    // the kept entry stands in the plan as an unticked path of its own, which spares it.
    if (!row.KeptBelow().empty()) {
        paths.unticked.push_back(plan + std::string(row.KeptBelow()));
    }
    (row.Checked() ? paths.ticked : paths.unticked).push_back(std::move(plan));
    paths.rows.push_back(std::move(rowPath));
}

std::vector<EntryIdentity> TargetIdentities(const CollectedPaths& paths,
                                            const std::vector<std::string>& targets) {
    // Keyed by the item path (the plan path without a directory's '/') and its form.
    std::unordered_map<std::string_view, std::size_t> byItem;
    byItem.reserve(targets.size());
    for (std::size_t t = 0; t < targets.size(); ++t) {
        std::string_view item = targets[t];
        if (!item.empty() && item.back() == '/') {
            item.remove_suffix(1);
        }
        byItem.emplace(item, t);
    }
    std::vector<EntryIdentity> identities(targets.size());
    std::vector<char> found(targets.size(), 0);
    for (const auto& r : paths.recorded) {
        const auto it = byItem.find(paths.rows[r.row]);
        if (it == byItem.end() || found[it->second]) {
            continue;
        }
        const bool directory = targets[it->second].back() == '/';
        if (directory == r.directory) {
            identities[it->second] = r.identity;
            found[it->second] = 1;
        }
    }
    return identities;
}

void SortTickedPaths(std::vector<std::string>& ticked) {
    std::sort(ticked.begin(), ticked.end());
    ticked.erase(std::unique(ticked.begin(), ticked.end()), ticked.end());
}

std::vector<std::string> DropOverlapping(std::vector<std::string> ticked,
                                         const std::vector<std::string>& unticked,
                                         const StopRequested& stop,
                                         std::vector<SparedPath>* spared) {
    if ((stop && stop()) || ticked.empty() || unticked.empty()) {
        return ticked;
    }
    std::vector<std::size_t> overlaps(ticked.size(), 0);
    MarkHoldingUnticked(ticked, unticked, overlaps);
    MarkInsideUnticked(ticked, unticked, overlaps);

    std::vector<std::string> kept;
    kept.reserve(ticked.size());
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        if (overlaps[i] == 0) {
            kept.push_back(std::move(ticked[i]));
        } else if (spared != nullptr) {
            spared->push_back({std::move(ticked[i]), unticked[overlaps[i] - 1]});
        }
    }
    return kept;
}

std::vector<std::string> DropNested(const std::vector<std::string>& kept,
                                    [[maybe_unused]] const PathProbe& probe,
                                    const StopRequested& stop) {
    std::vector<std::string> targets;
    const std::string* last = nullptr;  // no target accepted yet
    for (const auto& t : kept) {
        if (stop && stop()) {
            break;
        }
        if (last == nullptr || !PathAtOrBelow(t, *last)) {
            targets.push_back(t);
            last = &t;
        }
    }
    return targets;
}

std::vector<std::string> PlanTargets(std::vector<std::string> ticked,
                                     const std::vector<std::string>& unticked,
                                     const PathProbe& probe, const StopRequested& stop,
                                     std::vector<SparedPath>* spared, OverlapDrop dropOverlapping) {
    SortTickedPaths(ticked);
    ticked = dropOverlapping(std::move(ticked), unticked, stop, spared);
    return DropNested(ticked, probe, stop);
}

void SortForDeletion(ResultList& rows, const ListSort& sort, std::function<void()> then) {
    const ListColumn column = rows.SortColumn();
    const SortOrder direction = rows.SortDirection();
    rows.SetSortState(ListColumn::Folder, SortOrder::Ascending);
    sort([&rows, column, direction, then = std::move(then)] {
        // Put back without sorting: the rows stay in folder order until the next sort.
        rows.SetSortState(column, direction);
        if (then) {
            then();
        }
    });
}

void SortForDeletion(ResultList& rows) {
    SortForDeletion(rows,
                    [&rows](const std::function<void()>& sorted) {
                        rows.Sort();
                        sorted();
                    },
                    {});
}

std::string TargetRefusal(std::string_view item, const SearchRootIdentity& root) {
    if (item.find('\0') != std::string_view::npos) {
        return "パスに NUL 文字が含まれています";
    }
    if (root.known) {
        std::string prefix = root.path;
        if (prefix.empty() || prefix.back() != '/') {
            prefix.push_back('/');
        }
        if (item.size() <= prefix.size() || item.substr(0, prefix.size()) != prefix) {
            return "検索したフォルダーの下にありません";
        }
    }
    return {};
}

PathProbe ProbeBelow(const SearchRootIdentity& root) {
    if (!root.known) {
        return PathKind;
    }
    return PathKindBelow(root.path, root.device, root.inode, true);
}

std::vector<std::string> PlanRows(const ResultList& rows, std::vector<SparedPath>* spared) {
    return PlanRows(rows.Rows(), rows.SearchRoot(), {}, spared);
}

std::vector<std::string> PlanRows(const std::vector<DeleteCandidate>& rows,
                                  const SearchRootIdentity& root, const StopRequested& stop,
                                  std::vector<SparedPath>* spared) {
    CollectedPaths paths;
    for (const auto& row : rows) {
        CollectRow(row, paths);
    }
    return PlanTargets(std::move(paths.ticked), paths.unticked, ProbeBelow(root), stop, spared);
}

}  // namespace kelvane
