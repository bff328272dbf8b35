#include "engine/pattern_automaton.h"

#include <algorithm>
#include <bit>

namespace kelvane {

namespace {

// A node with more children than this finds one by its bitmap instead of a scan.
constexpr int kScannedChildren = 16;

// The nodes of `parentOf` (node 0 the root, -1 its parent) grouped by parent: the children of
// node n are children[first[n] .. first[n + 1]), in the order of their numbers.
void GroupChildren(const LargeVector<int>& parentOf, LargeVector<int>& first,
                   LargeVector<int>& children) {
    const std::size_t nodes = parentOf.size();
    first.assign(nodes + 1, 0);
    for (std::size_t n = 1; n < nodes; ++n) {
        ++first[static_cast<std::size_t>(parentOf[n]) + 1];
    }
    for (std::size_t n = 0; n < nodes; ++n) {
        first[n + 1] += first[n];
    }
    children.resize(nodes - 1);
    LargeVector<int> fill(first.begin(), first.end() - 1);
    for (std::size_t n = 1; n < nodes; ++n) {
        children[static_cast<std::size_t>(fill[static_cast<std::size_t>(parentOf[n])]++)] =
            static_cast<int>(n);
    }
}

}  // namespace

PatternAutomaton::PatternAutomaton(const std::vector<std::string>& patterns, Layout layout) {
    BuildTrie(patterns, layout);
    BuildFailureLinks();
}

PatternAutomaton::PatternAutomaton(const std::vector<std::string_view>& patterns, Layout layout) {
    BuildTrie(patterns, layout);
    BuildFailureLinks();
}

int PatternAutomaton::Child(int node, unsigned char byte) const {
    const auto n = static_cast<std::size_t>(node);
    const int first = firstEdge_[n];
    const int last = firstEdge_[n + 1];
    if (last - first <= kScannedChildren) {
        for (int e = first; e < last; ++e) {
            if (edgeByte_[static_cast<std::size_t>(e)] == byte) {
                return EdgeChild(e);
            }
        }
        return -1;
    }
    const Wide& wide = wide_[static_cast<std::size_t>(wideOf_[n])];
    const std::uint64_t word = wide.bits[byte >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (byte & 63);
    if ((word & bit) == 0) {
        return -1;
    }
    return EdgeChild(first + wide.before[byte >> 6] + std::popcount(word & (bit - 1)));
}

template <typename Text>
void PatternAutomaton::BuildTrie(const std::vector<Text>& patterns, Layout layout) {
    // Sorted by each pattern's LeadingBytes, which decide almost every comparison, and else
    // by the whole pattern.
    struct Keyed {
        std::uint64_t head;
        const Text* pattern;
    };
    LargeVector<Keyed> keyed;
    keyed.reserve(patterns.size());
    std::size_t bytes = 0;
    for (const auto& p : patterns) {
        keyed.push_back({LeadingBytes(p), &p});
        bytes += p.size();
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.head != b.head ? a.head < b.head : *a.pattern < *b.pattern;
    });
    std::vector<const Text*> sorted;
    sorted.reserve(patterns.size());
    for (const Keyed& k : keyed) {
        sorted.push_back(k.pattern);
    }
    LargeVector<Keyed>().swap(keyed);

    LargeVector<int> endOfSorted(sorted.size(), Root);
    if (layout == Layout::BreadthFirst) {
        BuildBreadthFirst(sorted, endOfSorted);
    } else {
        BuildDepthFirst(sorted, bytes, endOfSorted);
    }

    const std::size_t nodes = firstEdge_.size() - 1;
    const auto isWide = [this](std::size_t n) {
        return firstEdge_[n + 1] - firstEdge_[n] > kScannedChildren;
    };
    std::size_t wideEnd = nodes;  // after the last wide node
    while (wideEnd > 0 && !isWide(wideEnd - 1)) {
        --wideEnd;
    }
    wideOf_.assign(wideEnd, -1);
    for (std::size_t n = 0; n < wideEnd; ++n) {
        if (!isWide(n)) {
            continue;
        }
        const int first = firstEdge_[n];
        const int last = firstEdge_[n + 1];
        wideOf_[n] = static_cast<int>(wide_.size());
        Wide& wide = wide_.emplace_back();
        for (int e = first; e < last; ++e) {
            const unsigned char byte = edgeByte_[static_cast<std::size_t>(e)];
            wide.bits[byte >> 6] |= std::uint64_t{1} << (byte & 63);
        }
        for (int w = 1; w < 4; ++w) {
            wide.before[w] = wide.before[w - 1] + std::popcount(wide.bits[w - 1]);
        }
    }

    ends_.resize(patterns.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        ends_[static_cast<std::size_t>(sorted[i] - patterns.data())] = endOfSorted[i];
    }
}

template <typename Text>
void PatternAutomaton::BuildDepthFirst(const std::vector<const Text*>& sorted, std::size_t bytes,
                                       LargeVector<int>& endOfSorted) {
    // In sorted order a pattern shares its first bytes with the one before it and needs new
    // nodes only after them; the nodes come in depth-first order and every node gets its
    // children in byte order.
    // At most one node per byte; the pages a shorter trie leaves untouched cost nothing.
    LargeVector<int> parentOf;
    LargeVector<unsigned char> byteOf;
    parentOf.reserve(bytes + 1);
    byteOf.reserve(bytes + 1);
    parentOf.push_back(-1);
    byteOf.push_back(0);
    std::vector<int> path{Root};  // the nodes along the previous pattern
    const Text* previous = nullptr;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Text& p = *sorted[i];
        std::size_t shared = 0;
        if (previous != nullptr) {
            const std::size_t limit = std::min(previous->size(), p.size());
            while (shared < limit && (*previous)[shared] == p[shared]) {
                ++shared;
            }
        }
        path.resize(shared + 1);
        for (std::size_t d = shared; d < p.size(); ++d) {
            const int node = static_cast<int>(parentOf.size());
            parentOf.push_back(path.back());
            byteOf.push_back(static_cast<unsigned char>(p[d]));
            path.push_back(node);
        }
        endOfSorted[i] = path.back();
        previous = &p;
    }

    // Children grouped by parent; a stable grouping keeps their byte order.
    const std::size_t nodes = parentOf.size();
    GroupChildren(parentOf, firstEdge_, edgeChild_);
    edgeByte_.resize(nodes - 1);
    for (std::size_t e = 0; e + 1 < nodes; ++e) {
        edgeByte_[e] = byteOf[static_cast<std::size_t>(edgeChild_[e])];
    }
}

template <typename Text>
void PatternAutomaton::BuildBreadthFirst(const std::vector<const Text*>& sorted,
                                         LargeVector<int>& endOfSorted) {
    // Level by level: the prefixes of one length, taken in the patterns' sorted order, come
    // sorted, so equal ones lie together and each new one is a node, numbered in turn. The
    // nodes of a level then come in the order of their parents, and a parent's children in
    // byte order: node n + 1 is the child of edge n, and a node's children are numbered side
    // by side. `endOfSorted[i]` follows pattern i down to its end node.
    // The patterns are read once each into one buffer, in sorted order, so that each level
    // reads them in the order of memory.
    LargeVector<char> bytes;
    LargeVector<std::size_t> at(sorted.size() + 1, 0);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        at[i + 1] = at[i] + sorted[i]->size();
    }
    bytes.reserve(at.back());
    for (const Text* p : sorted) {
        bytes.insert(bytes.end(), p->begin(), p->end());
    }
    LargeVector<int> childCount{0};     // by node; becomes firstEdge_
    LargeVector<std::uint32_t> longer;  // the patterns longer than the level, in sorted order
    longer.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (at[i + 1] > at[i]) {
            longer.push_back(static_cast<std::uint32_t>(i));
        }
    }
    childCount.reserve(at.back() + 1);
    edgeByte_.reserve(at.back());
    for (std::size_t depth = 0; !longer.empty(); ++depth) {
        int parentBefore = -1;
        unsigned char byteBefore = 0;
        int node = Root;
        std::size_t kept = 0;
        for (const std::uint32_t i : longer) {
            const int parent = endOfSorted[i];
            const auto byte = static_cast<unsigned char>(bytes[at[i] + depth]);
            if (parent != parentBefore || byte != byteBefore) {
                node = static_cast<int>(childCount.size());
                childCount.push_back(0);
                ++childCount[static_cast<std::size_t>(parent)];
                edgeByte_.push_back(byte);
                parentBefore = parent;
                byteBefore = byte;
            }
            endOfSorted[i] = node;
            if (at[i + 1] - at[i] > depth + 1) {
                longer[kept++] = i;
            }
        }
        longer.resize(kept);
    }

    const std::size_t nodes = childCount.size();
    firstEdge_ = std::move(childCount);
    firstEdge_.push_back(0);
    int edges = 0;
    for (std::size_t n = 0; n <= nodes; ++n) {
        const int count = firstEdge_[n];
        firstEdge_[n] = edges;
        edges += count;
    }
}

void PatternAutomaton::BuildFailureLinks() {
    const std::size_t nodes = firstEdge_.size() - 1;
    rootNext_.fill(Root);
    for (int e = firstEdge_[Root]; e < firstEdge_[Root + 1]; ++e) {
        rootNext_[edgeByte_[static_cast<std::size_t>(e)]] = EdgeChild(e);
    }
    fail_.assign(nodes, Root);
    // The breadth-first layout numbers the nodes in the order of a breadth-first walk, so the
    // walk needs no list of its own.
    const bool numbered = edgeChild_.empty();
    if (!numbered) {
        order_.clear();
        order_.reserve(nodes);
        order_.push_back(Root);
    }
    for (std::size_t head = 0; head < nodes; ++head) {
        const int node = numbered ? static_cast<int>(head) : order_[head];
        const auto n = static_cast<std::size_t>(node);
        for (int e = firstEdge_[n]; e < firstEdge_[n + 1]; ++e) {
            const int child = EdgeChild(e);
            if (!numbered) {
                order_.push_back(child);
            }
            if (node == Root) {
                continue;  // fails to Root
            }
            // The failure node of a child extends the failure chain of its parent by the
            // child's byte, at the longest point where that is possible: the state after
            // reading the byte from the parent's failure node, which is shorter than the
            // parent, so never the child itself.
            const unsigned char byte = edgeByte_[static_cast<std::size_t>(e)];
            fail_[static_cast<std::size_t>(child)] = Next(fail_[n], byte);
        }
    }
}

}  // namespace kelvane
