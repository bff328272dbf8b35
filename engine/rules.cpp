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

int RuleMatcher::MatchRules(std::string_view path) const {
    if (nodel_.empty() && xdel_.empty()) {
        return MatchNone;
    }
    upper_.assign(path);
    for (char& c : upper_) {
        if (IsLowerAscii(static_cast<unsigned char>(c))) {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (const auto& rule : nodel_) {
        if (upper_.find(rule) != std::string::npos) {
            return MatchNodel;
        }
    }
    for (const auto& rule : xdel_) {
        if (upper_.find(rule) != std::string::npos) {
            return MatchXdel;
        }
    }
    return MatchNone;
}

}  // namespace kelvane
