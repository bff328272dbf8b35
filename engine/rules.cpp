#include "engine/rules.h"

#include <algorithm>
#include <cstdint>

#include "engine/pattern_automaton.h"
#include "platform/directory.h"

namespace kelvane {

namespace {

// The C-locale letter test on the byte taken as a signed value: no byte of 0x80 and above is
// ever a letter.
constexpr bool IsLowerAscii(unsigned char c) {
    return c >= 'a' && c <= 'z';
}

}  // namespace

std::string& NormalizeRule(std::string& text) {
    std::size_t out = 0;
    for (unsigned char c : text) {
        if (c == ' ') {
            continue;
        }
        if (IsLowerAscii(c)) {
            c = static_cast<unsigned char>(c - 'a' + 'A');
        } else if (c == '\\') {
            c = '/';
        }
        text[out++] = static_cast<char>(c);
    }
    text.resize(out);
    return text;
}

std::string NormalizedRule(std::string_view text) {
    std::string copy(text);
    return NormalizeRule(copy);
}

namespace {

// Appends the sort key of `rule` to `key` (see RuleSortKey).
void AppendSortKey(std::string& key, std::string_view rule) {
    for (char c : rule) {
        switch (c) {
            case '.':
            case '/':
            case '\\':
            case '~':
                break;
            case ' ':
                key.push_back(static_cast<char>(0xFF));
                break;
            default:
                key.push_back(c);
        }
    }
}

}  // namespace

std::string RuleSortKey(std::string_view rule) {
    std::string key;
    key.reserve(rule.size());
    AppendSortKey(key, rule);
    return key;
}

namespace {

int CompareBytes(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CompareRules(std::string_view a, std::string_view b, bool loadingRules) {
    if (loadingRules) {
        return 0;
    }
    return CompareBytes(RuleSortKey(a), RuleSortKey(b));
}

void SortRuleList(RuleList& rules, bool loadingRules) {
    if (loadingRules) {
        return;  // every pair compares equal: the order stays as it is
    }
    // Each rule's key is made once, not at every comparison, all of them in one buffer; its
    // LeadingBytes decide almost every comparison. A list may hold many thousand rules.
    std::size_t bytes = 0;
    for (const auto& rule : rules) {
        bytes += rule.size();
    }
    std::string keys;
    keys.reserve(bytes);
    struct Keyed {
        std::uint64_t head;  // LeadingBytes of the key
        std::size_t at;      // the key is keys[at, at + size)
        std::size_t size;
        std::size_t index;  // of its rule in the list
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::size_t at = keys.size();
        AppendSortKey(keys, rules[i]);
        const std::size_t size = keys.size() - at;
        keyed.push_back({LeadingBytes(std::string_view(keys).substr(at, size)), at, size, i});
    }
    // Ordered as CompareBytes orders the keys (compare() orders bytes as unsigned values),
    // equal keys in list order: the order of a stable sort.
    const std::string_view all(keys);
    const auto before = [all](const Keyed& a, const Keyed& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        const int order = all.substr(a.at, a.size).compare(all.substr(b.at, b.size));
        return order != 0 ? order < 0 : a.index < b.index;
    };
    if (std::is_sorted(keyed.begin(), keyed.end(), before)) {
        return;  // as a list sorted once already is
    }
    std::sort(keyed.begin(), keyed.end(), before);
    // The rule of place k is the one at keyed[k].index: each cycle of the permutation is moved
    // round once, and a place filled is marked by pointing at itself.
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        if (keyed[k].index == k) {
            continue;
        }
        std::string first = std::move(rules[k]);
        std::size_t place = k;
        while (keyed[place].index != k) {
            const std::size_t from = keyed[place].index;
            rules[place] = std::move(rules[from]);
            keyed[place].index = place;
            place = from;
        }
        rules[place] = std::move(first);
        keyed[place].index = place;
    }
}

void TidyRuleList(RuleList& rules) {
    // One pass gives the same result as restarting from the top after each removal: a
    // removal only ever makes the kept predecessor the neighbour of the next rule.
    std::size_t kept = 0;
    for (auto& rule : rules) {
        if (rule.empty() || (kept > 0 && rules[kept - 1] == rule)) {
            continue;
        }
        if (&rules[kept] != &rule) {
            rules[kept] = std::move(rule);
        }
        ++kept;
    }
    rules.resize(kept);
}

namespace {

// Appends `text` to `out` with a-z upper-cased.
void AppendUpper(std::string& out, std::string_view text) {
    const std::size_t from = out.size();
    out.append(text);
    for (std::size_t i = from; i < out.size(); ++i) {
        if (IsLowerAscii(static_cast<unsigned char>(out[i]))) {
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
        }
    }
}

constexpr unsigned char UpperAscii(unsigned char c) {
    return IsLowerAscii(c) ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr std::uint32_t kNoRule = static_cast<std::uint32_t>(-1);

std::size_t RuleIndex(std::uint32_t rule) {
    return rule == kNoRule ? RuleReach::NotFound : rule;
}

std::uint32_t RuleNumber(std::size_t index) {
    return index == RuleReach::NotFound ? kNoRule : static_cast<std::uint32_t>(index);
}

}  // namespace

// Both lists and the automaton of all their rules, NODEL rules first. A path is matched by
// reading its bytes, upper-cased, through the automaton; every state names the first rule of
// each list that ends at that point of the path, so the first rule of each list found
// anywhere in a text is the least of those over the states the text passes through.
struct RuleMatcher::Compiled {
    // What a state says: the least index of a rule of each list that ends there (the rules
    // of the state's prefix and of every suffix of it that is a node), or kNoRule.
    struct Found {
        std::uint32_t nodel = kNoRule;
        std::uint32_t xdel = kNoRule;

        void Add(const Found& other) {
            nodel = std::min(nodel, other.nodel);
            xdel = std::min(xdel, other.xdel);
        }
    };

    Compiled(const RuleList& nodel, const RuleList& xdel);

    // Reads `text` from `state`, adding to `found` what each state after a byte of it says.
    void Read(std::string_view text, int& state, Found& found) const {
        for (const char c : text) {
            state = automaton.Next(state, UpperAscii(static_cast<unsigned char>(c)));
            found.Add(byNode[static_cast<std::size_t>(state)]);
        }
    }
    // The same, stopping at the first NODEL rule (for an answer without counting).
    void ReadToNodel(std::string_view text, int& state, Found& found) const {
        for (const char c : text) {
            state = automaton.Next(state, UpperAscii(static_cast<unsigned char>(c)));
            found.Add(byNode[static_cast<std::size_t>(state)]);
            if (found.nodel != kNoRule) {
                return;
            }
        }
    }
    // What the empty text holds: the empty rules.
    const Found& AtRoot() const { return byNode[PatternAutomaton::Root]; }

    bool hasNodel = false;
    PatternAutomaton automaton;
    LargeVector<Found> byNode;
};

namespace {

// The patterns of the rules' automaton: the NODEL rules, then the XDEL rules.
std::vector<std::string_view> Joined(const RuleList& nodel, const RuleList& xdel) {
    std::vector<std::string_view> all;
    all.reserve(nodel.size() + xdel.size());
    all.insert(all.end(), nodel.begin(), nodel.end());
    all.insert(all.end(), xdel.begin(), xdel.end());
    return all;
}

}  // namespace

RuleMatcher::Compiled::Compiled(const RuleList& nodel, const RuleList& xdel)
    : hasNodel(!nodel.empty()),
      automaton(Joined(nodel, xdel), PatternAutomaton::Layout::BreadthFirst) {
    byNode.resize(automaton.NodeCount());
    for (std::size_t i = 0; i < nodel.size(); ++i) {
        auto& at = byNode[static_cast<std::size_t>(automaton.End(i))].nodel;
        at = std::min(at, static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = 0; i < xdel.size(); ++i) {
        auto& at = byNode[static_cast<std::size_t>(automaton.End(nodel.size() + i))].xdel;
        at = std::min(at, static_cast<std::uint32_t>(i));
    }
    // A node's failure node comes before it: its own findings are complete by then.
    for (std::size_t i = 0; i < automaton.NodeCount(); ++i) {
        const int node = automaton.BreadthFirst(i);
        if (node != PatternAutomaton::Root) {
            const Found inherited = byNode[static_cast<std::size_t>(automaton.Fail(node))];
            byNode[static_cast<std::size_t>(node)].Add(inherited);
        }
    }
}

RuleMatcher::RuleMatcher(const RuleList& nodel, const RuleList& xdel) {
    if (!nodel.empty() || !xdel.empty()) {
        rules_ = std::make_shared<const Compiled>(nodel, xdel);
    }
}

bool RuleMatcher::HasNodelRules() const {
    return rules_ && rules_->hasNodel;
}

RuleMatch RuleMatcher::MatchRules(std::string_view path) const {
    if (!rules_) {
        return RuleMatch::None;
    }
    int state = PatternAutomaton::Root;
    Compiled::Found found = rules_->AtRoot();
    if (found.nodel == kNoRule) {
        rules_->ReadToNodel(path, state, found);
    }
    if (found.nodel != kNoRule) {
        return RuleMatch::Nodel;
    }
    return found.xdel != kNoRule ? RuleMatch::Xdel : RuleMatch::None;
}

FolderMatch RuleMatcher::MatchFolder(std::string_view folder) const {
    FolderMatch match;
    if (!rules_) {
        return match;
    }
    Compiled::Found found = rules_->AtRoot();
    rules_->Read(folder, match.state_, found);
    match.nodelRule_ = RuleIndex(found.nodel);
    match.xdelRule_ = RuleIndex(found.xdel);
    return match;
}

FolderMatch RuleMatcher::MatchFolderBelow(const FolderMatch& parent, std::string_view name) const {
    FolderMatch match = parent;
    if (!rules_) {
        return match;
    }
    Compiled::Found found;
    found.nodel = RuleNumber(parent.nodelRule_);
    found.xdel = RuleNumber(parent.xdelRule_);
    rules_->Read(name, match.state_, found);
    rules_->Read("/", match.state_, found);
    match.nodelRule_ = RuleIndex(found.nodel);
    match.xdelRule_ = RuleIndex(found.xdel);
    return match;
}

RuleMatch RuleMatcher::MatchRules(FolderMatch& match, std::string_view name) const {
    if (reach_) {
        reach_->CountEntry();
    }
    if (!rules_) {
        return RuleMatch::None;
    }
    if (match.nodelRule_ != FolderMatch::None) {
        if (reach_) {
            reach_->CountRule(RuleReach::Kind::Nodel, match.nodelRule_);
        }
        return RuleMatch::Nodel;
    }
    // The states after the name's bytes are those of the rules that end in the name: the
    // places where a rule reaches into it. Counting needs the first NODEL rule among them;
    // the answer alone only needs to know that there is one.
    int state = match.state_;
    Compiled::Found found;
    if (reach_) {
        rules_->Read(name, state, found);
    } else {
        rules_->ReadToNodel(name, state, found);
    }
    RuleReach::Kind kind = RuleReach::Kind::Nodel;
    std::size_t rule = RuleIndex(found.nodel);
    if (rule == RuleReach::NotFound) {
        kind = RuleReach::Kind::Xdel;
        rule = match.xdelRule_ != FolderMatch::None ? match.xdelRule_ : RuleIndex(found.xdel);
        if (rule == RuleReach::NotFound) {
            return RuleMatch::None;
        }
    }
    if (reach_) {
        reach_->CountRule(kind, rule);
    }
    return kind == RuleReach::Kind::Nodel ? RuleMatch::Nodel : RuleMatch::Xdel;
}

RuleReach::RuleReach(RuleList nodel, RuleList xdel, std::string_view root) {
    std::string upper;
    AppendUpper(upper, root);
    EndWithSlash(upper);  // the root as the start of every path below it
    auto fill = [&upper](Side& side, RuleList rules) {
        side.rules = std::move(rules);
        side.counts = std::make_unique<std::atomic<std::uint64_t>[]>(side.rules.size());
        for (const auto& rule : side.rules) {
            side.atRoot.push_back(upper.find(rule) != std::string::npos ? 1 : 0);
        }
    };
    fill(nodel_, std::move(nodel));
    fill(xdel_, std::move(xdel));
}

std::size_t RuleReach::Find(Kind kind, std::string_view rule) const {
    const RuleList& rules = SideOf(kind).rules;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i] == rule) {
            return i;
        }
    }
    return NotFound;
}

std::uint64_t RuleReach::Count(Kind kind, std::size_t index) const {
    return SideOf(kind).counts[index].load(std::memory_order_relaxed);
}

bool RuleReach::MatchesRoot(Kind kind, std::size_t index) const {
    return SideOf(kind).atRoot[index] != 0;
}

bool RuleReach::Sweeping(Kind kind, std::size_t index) const {
    return MatchesRoot(kind, index) || Count(kind, index) * 2 > Entries();
}

void RuleReach::CountRule(Kind kind, std::size_t index) {
    (kind == Kind::Nodel ? nodel_ : xdel_).counts[index].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace kelvane
