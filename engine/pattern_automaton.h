// An Aho-Corasick automaton over byte strings: finds which of many patterns occur in a text
// in one pass over the text, whatever the number of patterns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/large_memory.h"

namespace kelvane {

// The first eight bytes of `text` as one number, the first byte highest and 0 after its end:
// where two texts' numbers differ, they are in the order of the texts (bytes compared as
// unsigned values, a text before any longer one it begins), so a sort compares whole texts
// only where the numbers are equal.
inline std::uint64_t LeadingBytes(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t b = 0; b < 8; ++b) {
        head = (head << 8) | (b < text.size() ? static_cast<unsigned char>(text[b]) : 0U);
    }
    return head;
}

// Nodes are the distinct prefixes of the patterns; node Root is the empty prefix. A text is
// read byte by byte with Next from Root: the state after each byte is the node of the longest
// suffix of the text read so far that is a prefix of some pattern. A pattern ends at that
// position exactly when its end node is the state or lies on the state's chain of failure
// links. Bytes are compared as they are: no case folding, no character boundaries.
//
// Its arrays are large ones (LargeVector): a trie of many patterns is filled once and then
// read at random.
// Built at once from all patterns, sorted: the trie then takes one pass without a single
// look-up, a node's children lie side by side in byte order, and a path's nodes lie one after
// the other in memory (or, when asked, the nodes lie level by level).
// Thread: immutable once built; may be shared.
class PatternAutomaton {
  public:
    static constexpr int Root = 0;

    // How the nodes lie in memory. DepthFirst: each pattern's nodes one after the other, for
    // texts that follow the patterns a long way (paths read against paths). BreadthFirst:
    // level by level, the shallow nodes together at the front, for texts that return to them
    // at almost every byte (many short patterns searched in unrelated text).
    enum class Layout { DepthFirst, BreadthFirst };

    // The automaton of `patterns` (any order; repeats and the empty pattern allowed).
    explicit PatternAutomaton(const std::vector<std::string>& patterns,
                              Layout layout = Layout::DepthFirst);
    explicit PatternAutomaton(const std::vector<std::string_view>& patterns,
                              Layout layout = Layout::DepthFirst);

    // The end node of patterns[i] (equal patterns share it; Root for the empty pattern).
    int End(std::size_t i) const { return ends_[i]; }

    int Next(int state, unsigned char byte) const {
        while (state != Root) {
            const int child = Child(state, byte);
            if (child >= 0) {
                return child;
            }
            state = fail_[static_cast<std::size_t>(state)];
        }
        return rootNext_[byte];
    }
    // The trie's child of `node` by `byte`, or -1.
    int Child(int node, unsigned char byte) const;
    // The node of the longest proper suffix of `node`'s prefix that is a node too (Root for
    // Root and its children).
    int Fail(int node) const { return fail_[static_cast<std::size_t>(node)]; }
    std::size_t NodeCount() const { return fail_.size(); }
    // The node at `i` (< NodeCount()) of an order of every node once, Root first, each node
    // after its failure node.
    int BreadthFirst(std::size_t i) const {
        return order_.empty() ? static_cast<int>(i) : order_[i];
    }

  private:
    // The node edge `e` leads to.
    int EdgeChild(int e) const {
        return edgeChild_.empty() ? e + 1 : edgeChild_[static_cast<std::size_t>(e)];
    }
    template <typename Text>
    void BuildTrie(const std::vector<Text>& patterns, Layout layout);
    // The trie of the patterns in sorted order: firstEdge_, edgeByte_, edgeChild_ and the end
    // node of each sorted pattern.
    template <typename Text>
    void BuildDepthFirst(const std::vector<const Text*>& sorted, std::size_t bytes,
                         LargeVector<int>& endOfSorted);
    template <typename Text>
    void BuildBreadthFirst(const std::vector<const Text*>& sorted, LargeVector<int>& endOfSorted);
    void BuildFailureLinks();

    LargeVector<int> ends_;
    // The children of node n are those of the edges firstEdge_[n] .. firstEdge_[n + 1], sorted
    // by edgeByte_: edge e leads to edgeChild_[e], or, in the breadth-first layout (where
    // edgeChild_ stays empty), to node e + 1.
    LargeVector<int> firstEdge_;
    LargeVector<unsigned char> edgeByte_;
    LargeVector<int> edgeChild_;
    // A node with many children finds one without a search: the bits of its children's
    // bytes, and how many children come before each word of them.
    struct Wide {
        std::uint64_t bits[4] = {};
        int before[4] = {};
    };
    std::vector<int> wideOf_;  // by node up to the last wide one: its index in wide_, or -1
    std::vector<Wide> wide_;
    LargeVector<int> fail_;
    LargeVector<int> order_;  // see BreadthFirst; empty in the breadth-first layout
    // Root's child by each byte, or Root: most bytes of a text lead back to Root, which may
    // have a child for every byte.
    std::array<int, 256> rootNext_{};
};

}  // namespace kelvane
