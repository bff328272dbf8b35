#include "engine/pattern_automaton.h"

namespace kelvane {

PatternAutomaton::PatternAutomaton() {
    nodes_.emplace_back();
}

int PatternAutomaton::Add(std::string_view pattern) {
    int node = Root;
    for (char c : pattern) {
        const auto byte = static_cast<unsigned char>(c);
        const int child = Child(node, byte);
        node = child >= 0 ? child : AddChild(node, byte);
    }
    return node;
}

int PatternAutomaton::AddChild(int node, unsigned char byte) {
    const int child = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    nodes_[child].byte = byte;
    Node& parent = nodes_[node];
    nodes_[child].nextSibling = parent.firstChild;
    parent.firstChild = child;
    ++parent.children;
    if (parent.table >= 0) {
        tables_[static_cast<std::size_t>(parent.table)][byte] = child;
    } else if (parent.children > kListedChildren) {
        // A busy node (the folder that holds many entries, the root of random text): one
        // lookup instead of a walk along up to 256 siblings.
        parent.table = static_cast<int>(tables_.size());
        tables_.emplace_back();
        tables_.back().fill(-1);
        for (int c = parent.firstChild; c >= 0; c = nodes_[c].nextSibling) {
            tables_.back()[nodes_[c].byte] = c;
        }
    }
    return child;
}

void PatternAutomaton::Build() {
    order_.clear();
    order_.reserve(nodes_.size());
    order_.push_back(Root);
    nodes_[Root].fail = Root;
    for (std::size_t head = 0; head < order_.size(); ++head) {
        const int node = order_[head];
        for (int child = nodes_[node].firstChild; child >= 0; child = nodes_[child].nextSibling) {
            order_.push_back(child);
            if (node == Root) {
                nodes_[child].fail = Root;
                continue;
            }
            // The failure node of a child extends the failure chain of its parent by the
            // child's byte, at the longest point where that is possible.
            const unsigned char byte = nodes_[child].byte;
            int fail = nodes_[node].fail;
            for (;;) {
                const int next = Child(fail, byte);
                if (next >= 0) {
                    nodes_[child].fail = next;
                    break;
                }
                if (fail == Root) {
                    nodes_[child].fail = Root;
                    break;
                }
                fail = nodes_[fail].fail;
            }
        }
    }
}

}  // namespace kelvane
