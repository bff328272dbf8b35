#include "engine/pattern_automaton.h"

#include <algorithm>
#include <bit>

namespace kelvane {

namespace {

// A node with more children than this finds one by its bitmap instead of a scan.
constexpr int kScannedChildren = 16;

// The nodes of `parentOf` (node 0 the root, -1 its parent) grouped by parent: the children of
// node n are children[first[n] .. first[n + 1]), in the order of their numbers.
void GroupChildren(const std::vector<int>& parentOf, std::vector<int>& first,
                   std::vector<int>& children) {
    const std::size_t nodes = parentOf.size();
    first.assign(nodes + 1, 0);
    for (std::size_t n = 1; n < nodes; ++n) {
        ++first[static_cast<std::size_t>(parentOf[n]) + 1];
    }
    for (std::size_t n = 0; n < nodes; ++n) {
        first[n + 1] += first[n];
    }
    children.resize(nodes - 1);
    std::vector<int> fill(first.begin(), first.end() - 1);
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
                return edgeChild_[static_cast<std::size_t>(e)];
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
    const int e = first + wide.before[byte >> 6] + std::popcount(word & (bit - 1));
    return edgeChild_[static_cast<std::size_t>(e)];
}

template <typename Text>
void PatternAutomaton::BuildTrie(const std::vector<Text>& patterns, Layout layout) {
    std::vector<const Text*> sorted;
    sorted.reserve(patterns.size());
    std::size_t bytes = 0;
    for (const auto& p : patterns) {
        sorted.push_back(&p);
        bytes += p.size();
    }
    std::sort(sorted.begin(), sorted.end(), [](const Text* a, const Text* b) { return *a < *b; });

    // In sorted order a pattern shares its first bytes with the one before it and needs new
    // nodes only after them; the nodes come in depth-first order and every node gets its
    // children in byte order.
    // At most one node per byte; the pages a shorter trie leaves untouched cost nothing.
    std::vector<int> parentOf;
    std::vector<unsigned char> byteOf;
    parentOf.reserve(bytes + 1);
    byteOf.reserve(bytes + 1);
    parentOf.push_back(-1);
    byteOf.push_back(0);
    std::vector<int> path{Root};  // the nodes along the previous pattern
    const Text* previous = nullptr;
    std::vector<int> endOfSorted(sorted.size());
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

    const std::size_t nodes = parentOf.size();
    if (layout == Layout::BreadthFirst) {
        // Numbered again in the order of a breadth-first walk, children in byte order: level
        // by level, and within a level in the order of the prefixes, which is the depth-first
        // order. A counting sort by depth keeps it.
        std::vector<int> newId(nodes, 0);  // first the depth of each node
        std::vector<int> atDepth(1, 1);    // the nodes of each depth
        for (std::size_t n = 1; n < nodes; ++n) {
            const int depth = newId[static_cast<std::size_t>(parentOf[n])] + 1;
            newId[n] = depth;
            if (static_cast<std::size_t>(depth) == atDepth.size()) {
                atDepth.push_back(0);
            }
            ++atDepth[static_cast<std::size_t>(depth)];
        }
        int next = 0;
        for (int& count : atDepth) {
            next += count;
            count = next - count;  // the first number of the depth
        }
        for (std::size_t n = 0; n < nodes; ++n) {
            newId[n] = atDepth[static_cast<std::size_t>(newId[n])]++;
        }
        std::vector<int> parents(nodes, -1);
        std::vector<unsigned char> bytesOf(nodes, 0);
        for (std::size_t n = 1; n < nodes; ++n) {
            const auto id = static_cast<std::size_t>(newId[n]);
            parents[id] = newId[static_cast<std::size_t>(parentOf[n])];
            bytesOf[id] = byteOf[n];
        }
        parentOf = std::move(parents);
        byteOf = std::move(bytesOf);
        for (int& end : endOfSorted) {
            end = newId[static_cast<std::size_t>(end)];
        }
    }

    // Children grouped by parent; a stable grouping keeps their byte order.
    GroupChildren(parentOf, firstEdge_, edgeChild_);
    edgeByte_.resize(nodes - 1);
    for (std::size_t e = 0; e + 1 < nodes; ++e) {
        edgeByte_[e] = byteOf[static_cast<std::size_t>(edgeChild_[e])];
    }

    wideOf_.assign(nodes, -1);
    for (std::size_t n = 0; n < nodes; ++n) {
        const int first = firstEdge_[n];
        const int last = firstEdge_[n + 1];
        if (last - first <= kScannedChildren) {
            continue;
        }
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

void PatternAutomaton::BuildFailureLinks() {
    const std::size_t nodes = firstEdge_.size() - 1;
    rootNext_.fill(Root);
    for (int e = firstEdge_[Root]; e < firstEdge_[Root + 1]; ++e) {
        rootNext_[edgeByte_[static_cast<std::size_t>(e)]] = edgeChild_[static_cast<std::size_t>(e)];
    }
    fail_.assign(nodes, Root);
    order_.clear();
    order_.reserve(nodes);
    order_.push_back(Root);
    for (std::size_t head = 0; head < order_.size(); ++head) {
        const int node = order_[head];
        const auto n = static_cast<std::size_t>(node);
        for (int e = firstEdge_[n]; e < firstEdge_[n + 1]; ++e) {
            const int child = edgeChild_[static_cast<std::size_t>(e)];
            order_.push_back(child);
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
