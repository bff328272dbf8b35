#include "engine/del_plan.h"

#include <algorithm>
#include <unordered_map>

#include "engine/pattern_automaton.h"
#include "platform/directory.h"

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

// overlaps[i] set when some unticked path lies inside ticked[i]. `Text`: std::string or
// std::string_view.
template <typename Text>
void MarkHoldingUnticked(const std::vector<Text>& ticked, const std::vector<Text>& unticked,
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
    for (std::size_t i = 0; i < automaton.NodeCount(); ++i) {
        const int node = automaton.BreadthFirst(i);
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
template <typename Text>
void MarkInsideUnticked(const std::vector<Text>& ticked, const std::vector<Text>& unticked,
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
    for (std::size_t i = automaton.NodeCount(); i-- > 0;) {
        const int node = automaton.BreadthFirst(i);
        if (node != PatternAutomaton::Root) {
            auto& below = seen[static_cast<std::size_t>(automaton.Fail(node))];
            below = Earlier(below, seen[static_cast<std::size_t>(node)]);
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

std::vector<std::string> PlanTargets(std::vector<std::string> ticked,
                                     const std::vector<std::string>& unticked,
                                     const StopRequested& stop, std::vector<SparedPath>* spared,
                                     OverlapDrop dropOverlapping) {
    SortTickedPaths(ticked);
    ticked = dropOverlapping(std::move(ticked), unticked, stop, spared);
    // Phase 2 in place: the targets are the kept paths themselves, not copies.
    std::size_t accepted = 0;
    for (std::size_t t = 0; t < ticked.size(); ++t) {
        if (stop && stop()) {
            break;
        }
        if (accepted == 0 || !PathAtOrBelow(ticked[t], ticked[accepted - 1])) {
            if (t != accepted) {
                ticked[accepted] = std::move(ticked[t]);
            }
            ++accepted;
        }
    }
    ticked.resize(accepted);
    return ticked;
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
        EndWithSlash(prefix);
        if (item.size() <= prefix.size() || item.substr(0, prefix.size()) != prefix) {
            return "検索したフォルダの下にありません";
        }
    }
    return {};
}

namespace {

// The plan path of a row in place: its folder text, then its name (empty for a directory row,
// whose folder text is the directory's own path with its '/').
std::string& AssignPlanPath(std::string& path, const DeleteCandidate& row) {
    return path.assign(row.Folder()).append(row.Name());
}

// -1, 0 or +1 comparing the plan paths of two rows as unsigned bytes (std::string's order),
// without joining their texts.
int ComparePlanPaths(const DeleteCandidate& a, const DeleteCandidate& b) {
    const std::string_view as[2] = {a.Folder(), a.Name()};
    const std::string_view bs[2] = {b.Folder(), b.Name()};
    std::size_t ai = 0;
    std::size_t bi = 0;
    std::string_view x = as[0];
    std::string_view y = bs[0];
    for (;;) {
        while (x.empty() && ai < 1) {
            x = as[++ai];
        }
        while (y.empty() && bi < 1) {
            y = bs[++bi];
        }
        if (x.empty() || y.empty()) {
            return x.empty() ? (y.empty() ? 0 : -1) : 1;
        }
        const std::size_t n = std::min(x.size(), y.size());
        const int c = x.substr(0, n).compare(y.substr(0, n));
        if (c != 0) {
            return c < 0 ? -1 : 1;
        }
        x.remove_prefix(n);
        y.remove_prefix(n);
    }
}

// The texts of many paths in one buffer (phase 1 reads them as views of it): about the bytes
// of the paths, against a string of its own per path.
class PathTexts {
  public:
    void Add(std::string_view folder, std::string_view name, std::string_view more = {}) {
        ends_.push_back(bytes_.size());
        bytes_.append(folder).append(name).append(more);
        ends_.back() = bytes_.size();
    }
    std::vector<std::string_view> Views() const {
        std::vector<std::string_view> views;
        views.reserve(ends_.size());
        std::size_t begin = 0;
        for (const std::size_t end : ends_) {
            views.emplace_back(bytes_.data() + begin, end - begin);
            begin = end;
        }
        return views;
    }
    bool empty() const { return ends_.empty(); }

  private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

}  // namespace

namespace {

// An unticked path of the rows: that of the row `row`, or (`kept`) of the entry a NODEL rule
// keeps in it.
struct UntickedPath {
    std::uint32_t row = 0;
    bool kept = false;
};

// The unticked paths in the order CollectRow takes them: a folder's kept entry, then the row.
std::vector<UntickedPath> UntickedPaths(const std::vector<DeleteCandidate>& rows) {
    std::vector<UntickedPath> unticked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        if (!rows[i].KeptBelow().empty()) {
            unticked.push_back({row, true});
        }
        if (!rows[i].Checked()) {
            unticked.push_back({row, false});
        }
    }
    return unticked;
}

std::string UntickedText(const std::vector<DeleteCandidate>& rows, UntickedPath path) {
    const DeleteCandidate& row = rows[path.row];
    std::string text;
    AssignPlanPath(text, row);
    if (path.kept) {
        text.append(row.KeptBelow());
    }
    return text;
}

// Phase 1, as DropOverlapping, on the rows' own texts: for each of the rows `ticked`, 0 when
// its plan path overlaps none of `unticked`, else 1 + the index in `unticked` of the first one
// that overlaps it. Reads the ticked and the unticked paths as one buffer of bytes each.
std::vector<std::size_t> RowOverlaps(const std::vector<DeleteCandidate>& rows,
                                     const std::vector<std::uint32_t>& ticked,
                                     const std::vector<UntickedPath>& unticked) {
    std::vector<std::size_t> overlaps(ticked.size(), 0);
    if (ticked.empty() || unticked.empty()) {
        return overlaps;
    }
    PathTexts untickedTexts;
    for (const UntickedPath u : unticked) {
        const DeleteCandidate& row = rows[u.row];
        untickedTexts.Add(row.Folder(), row.Name(), u.kept ? row.KeptBelow() : std::string_view());
    }
    PathTexts tickedTexts;
    for (const std::uint32_t i : ticked) {
        tickedTexts.Add(rows[i].Folder(), rows[i].Name());
    }
    const std::vector<std::string_view> tickedViews = tickedTexts.Views();
    const std::vector<std::string_view> untickedViews = untickedTexts.Views();
    MarkHoldingUnticked(tickedViews, untickedViews, overlaps);
    MarkInsideUnticked(tickedViews, untickedViews, overlaps);
    return overlaps;
}

}  // namespace

std::vector<std::uint32_t> PlanRowIndexes(const std::vector<DeleteCandidate>& rows,
                                          const StopRequested& stop,
                                          std::vector<SparedPath>* spared) {
    // The ticked rows in the order of their plan paths, each path once: that of the first
    // ticked row in row order that has it.
    std::vector<std::uint32_t> ticked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Checked()) {
            ticked.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::sort(ticked.begin(), ticked.end(), [&rows](std::uint32_t a, std::uint32_t b) {
        const int c = ComparePlanPaths(rows[a], rows[b]);
        return c != 0 ? c < 0 : a < b;
    });
    ticked.erase(std::unique(ticked.begin(), ticked.end(),
                             [&rows](std::uint32_t a, std::uint32_t b) {
                                 return ComparePlanPaths(rows[a], rows[b]) == 0;
                             }),
                 ticked.end());

    // Phase 1, as DropOverlapping, on the paths' texts; only when some path is unticked.
    if (!(stop && stop())) {
        const std::vector<UntickedPath> unticked = UntickedPaths(rows);
        const std::vector<std::size_t> overlaps = RowOverlaps(rows, ticked, unticked);
        std::size_t kept = 0;
        std::string path;
        for (std::size_t t = 0; t < ticked.size(); ++t) {
            if (overlaps[t] == 0) {
                ticked[kept++] = ticked[t];
            } else if (spared != nullptr) {
                AssignPlanPath(path, rows[ticked[t]]);
                spared->push_back({path, UntickedText(rows, unticked[overlaps[t] - 1])});
            }
        }
        ticked.resize(kept);
    }

    // Phase 2, as in PlanTargets: in place, each kept row against the last accepted target.
    std::size_t accepted = 0;
    std::string path;
    std::string last;
    for (const std::uint32_t i : ticked) {
        if (stop && stop()) {
            break;
        }
        AssignPlanPath(path, rows[i]);
        if (accepted == 0 || !PathAtOrBelow(path, last)) {
            ticked[accepted++] = i;
            last.swap(path);
        }
    }
    ticked.resize(accepted);
    ticked.shrink_to_fit();
    return ticked;
}

std::vector<std::string> PlanRows(const ResultList& rows, std::vector<SparedPath>* spared) {
    return PlanRows(rows.Rows(), rows.SearchRoot(), {}, spared);
}

std::vector<std::string> PlanRows(const std::vector<DeleteCandidate>& rows,
                                  [[maybe_unused]] const SearchRootIdentity& root,
                                  const StopRequested& stop, std::vector<SparedPath>* spared) {
    std::vector<std::string> targets;
    for (const std::uint32_t i : PlanRowIndexes(rows, stop, spared)) {
        targets.push_back(PlanPath(rows[i]));
    }
    return targets;
}

std::vector<SparedRow> SparedRowIndexes(
    const std::vector<DeleteCandidate>& rows, const StopRequested& stop,
    const std::function<bool(std::uint32_t, std::uint32_t)>& untickedBefore) {
    std::vector<SparedRow> spared;
    if (stop && stop()) {
        return spared;
    }
    std::vector<UntickedPath> unticked = UntickedPaths(rows);
    if (unticked.empty()) {
        return spared;
    }
    if (untickedBefore) {
        // Stable: a folder's kept entry stays before the folder's own row.
        std::stable_sort(unticked.begin(), unticked.end(),
                         [&untickedBefore](UntickedPath a, UntickedPath b) {
                             return untickedBefore(a.row, b.row);
                         });
    }
    std::vector<std::uint32_t> ticked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Checked()) {
            ticked.push_back(static_cast<std::uint32_t>(i));
        }
    }
    const std::vector<std::size_t> overlaps = RowOverlaps(rows, ticked, unticked);
    for (std::size_t t = 0; t < ticked.size(); ++t) {
        if (overlaps[t] != 0) {
            const UntickedPath by = unticked[overlaps[t] - 1];
            spared.push_back({ticked[t], by.row, by.kept});
        }
    }
    return spared;
}

}  // namespace kelvane
