// An Aho-Corasick automaton over byte strings: finds which of many patterns occur in a text
// in one pass over the text, whatever the number of patterns.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvane {

// Nodes are the distinct prefixes of the patterns; node Root is the empty prefix. After Build,
// a text is read byte by byte with Next from Root: the state after each byte is the node of
// the longest suffix of the text read so far that is a prefix of some pattern. A pattern ends
// at that position exactly when its end node is the state or lies on the state's chain of
// failure links. Bytes are compared as they are: no case folding, no character boundaries.
// Thread: one thread at a time; the const members may be shared once Build has run.
class PatternAutomaton {
  public:
    static constexpr int Root = 0;

    PatternAutomaton();

    // Adds a pattern and returns its end node (the same node for equal patterns; Root for the
    // empty pattern). Only before Build.
    int Add(std::string_view pattern);
    // Computes the failure links. Called once, after the last Add.
    void Build();

    int Next(int state, unsigned char byte) const {
        for (;;) {
            const int child = Child(state, byte);
            if (child >= 0) {
                return child;
            }
            if (state == Root) {
                return Root;
            }
            state = nodes_[state].fail;
        }
    }
    // The node of the longest proper suffix of `node`'s prefix that is a node too (Root for
    // Root and its children).
    int Fail(int node) const { return nodes_[node].fail; }
    std::size_t NodeCount() const { return nodes_.size(); }
    // Every node once, Root first, each node after its failure node. Valid after Build.
    const std::vector<int>& BreadthFirst() const { return order_; }

  private:
    // A node with more children than this looks them up in a table instead of its list.
    static constexpr int kListedChildren = 8;

    struct Node {
        int firstChild = -1;
        int nextSibling = -1;
        int fail = 0;
        int table = -1;  // index into tables_, or -1
        std::uint16_t children = 0;
        unsigned char byte = 0;
    };

    int Child(int node, unsigned char byte) const {
        const Node& n = nodes_[node];
        if (n.table >= 0) {
            return tables_[static_cast<std::size_t>(n.table)][byte];
        }
        for (int c = n.firstChild; c >= 0; c = nodes_[c].nextSibling) {
            if (nodes_[c].byte == byte) {
                return c;
            }
        }
        return -1;
    }
    int AddChild(int node, unsigned char byte);

    std::vector<Node> nodes_;
    std::vector<std::array<int, 256>> tables_;
    std::vector<int> order_;
};

}  // namespace kelvane
