#include "engine/rules.h"

#include <algorithm>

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

std::string RuleSortKey(std::string_view rule) {
    std::string key;
    key.reserve(rule.size());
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
    std::stable_sort(rules.begin(), rules.end(), [](const std::string& a, const std::string& b) {
        return CompareRules(a, b) < 0;
    });
}

void TidyRuleList(RuleList& rules) {
    // One pass gives the same result as restarting from the top after each removal: a
    // removal only ever makes the kept predecessor the neighbour of the next rule.
    RuleList kept;
    kept.reserve(rules.size());
    for (auto& rule : rules) {
        if (rule.empty() || (!kept.empty() && kept.back() == rule)) {
            continue;
        }
        kept.push_back(std::move(rule));
    }
    rules = std::move(kept);
}

RuleMatcher::RuleMatcher(RuleList nodel, RuleList xdel)
    : nodel_(std::move(nodel)), xdel_(std::move(xdel)) {}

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

// The first rule that occurs in `text` at a place that does not lie wholly inside its first
// `known` bytes (where the rules were searched already), or RuleReach::NotFound.
std::size_t FirstAfter(const RuleList& rules, const std::string& text, std::size_t known) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string& rule = rules[i];
        // An occurrence at i reaches past `known` exactly when i + size > known.
        const std::size_t from = known >= rule.size() ? known - rule.size() + 1 : 0;
        if (text.find(rule, from) != std::string::npos) {
            return i;
        }
    }
    return RuleReach::NotFound;
}

bool OccursAfter(const RuleList& rules, const std::string& text, std::size_t known) {
    return FirstAfter(rules, text, known) != RuleReach::NotFound;
}

}  // namespace

RuleMatch RuleMatcher::MatchRules(std::string_view path) const {
    if (nodel_.empty() && xdel_.empty()) {
        return RuleMatch::None;
    }
    upper_.clear();
    AppendUpper(upper_, path);
    if (OccursAfter(nodel_, upper_, 0)) {
        return RuleMatch::Nodel;
    }
    if (OccursAfter(xdel_, upper_, 0)) {
        return RuleMatch::Xdel;
    }
    return RuleMatch::None;
}

FolderMatch RuleMatcher::MatchFolder(std::string_view folder) const {
    FolderMatch match;
    if (nodel_.empty() && xdel_.empty()) {
        return match;
    }
    AppendUpper(match.upper_, folder);
    match.size_ = match.upper_.size();
    match.nodelRule_ = FirstAfter(nodel_, match.upper_, 0);
    match.xdelRule_ = FirstAfter(xdel_, match.upper_, 0);
    match.nodelInFolder_ = match.nodelRule_ != RuleReach::NotFound;
    match.xdelInFolder_ = match.xdelRule_ != RuleReach::NotFound;
    return match;
}

RuleMatch RuleMatcher::MatchRules(FolderMatch& match, std::string_view name) const {
    if (reach_) {
        reach_->CountEntry();
    }
    if (nodel_.empty() && xdel_.empty()) {
        return RuleMatch::None;
    }
    if (match.nodelInFolder_) {
        if (reach_) {
            reach_->CountRule(RuleReach::Kind::Nodel, match.nodelRule_);
        }
        return RuleMatch::Nodel;
    }
    match.upper_.resize(match.size_);
    AppendUpper(match.upper_, name);
    if (!reach_) {
        if (OccursAfter(nodel_, match.upper_, match.size_)) {
            return RuleMatch::Nodel;
        }
        if (match.xdelInFolder_ || OccursAfter(xdel_, match.upper_, match.size_)) {
            return RuleMatch::Xdel;
        }
        return RuleMatch::None;
    }
    // Counting: the rule that decided is the first in list order found anywhere in the path.
    const std::size_t nodel = FirstAfter(nodel_, match.upper_, match.size_);
    if (nodel != RuleReach::NotFound) {
        reach_->CountRule(RuleReach::Kind::Nodel, nodel);
        return RuleMatch::Nodel;
    }
    const std::size_t xdel = match.xdelInFolder_ ? FirstAfter(xdel_, match.upper_, 0)
                                                 : FirstAfter(xdel_, match.upper_, match.size_);
    if (xdel != RuleReach::NotFound) {
        reach_->CountRule(RuleReach::Kind::Xdel, xdel);
        return RuleMatch::Xdel;
    }
    return RuleMatch::None;
}

RuleReach::RuleReach(RuleList nodel, RuleList xdel, std::string_view root) {
    std::string upper;
    AppendUpper(upper, root);
    if (upper.empty() || upper.back() != '/') {
        upper.push_back('/');  // the root as the start of every path below it
    }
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
