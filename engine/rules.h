// The two rule lists and the test of a path against them.
//
// A rule is a byte string in normal form: no blank (0x20), no lower-case ASCII letter and
// no backslash (a backslash written by the user becomes '/', so a rule typed with
// Windows-style separators still matches our paths). A rule matches every path that
// contains it as a run of bytes, ignoring ASCII letter case. Everything here works on
// bytes: a multi-byte UTF-8 character gets no special treatment, and none is needed,
// because no byte of such a character is an ASCII letter, a blank or a '/'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

using RuleList = std::vector<std::string>;

// Bits of a match result. Callers test only these two bits.
inline constexpr int NodelHit = 0x10;
inline constexpr int XdelHit = 0x100;
// The three values MatchRules returns.
inline constexpr int MatchNone = 1;
inline constexpr int MatchNodel = 16;
inline constexpr int MatchXdel = 257;

// Rewrites `text` into normal form in place (blanks dropped, a-z upper-cased, '\' written
// as '/') and returns it. Only the byte 0x20 is a blank: tabs and the full-width space stay.
// The result is never longer than the input.
std::string& NormalizeRule(std::string& text);
// The same on a copy.
std::string NormalizedRule(std::string_view text);

// The sort key of a rule: dots, slashes, backslashes and tildes dropped, a blank written as
// 0xFF. Rules that differ only in those bytes have equal keys.
std::string RuleSortKey(std::string_view rule);

// The order of both rule lists: -1, 0 or +1 comparing the sort keys as unsigned bytes (a
// key that is a prefix of the other is the smaller). While `loadingRules` is set every pair
// compares equal, so a sort during loading leaves the order as read.
int CompareRules(std::string_view a, std::string_view b, bool loadingRules = false);

// Sorts a rule list ascending by CompareRules. The sort is stable, so rules that compare
// equal keep their relative order.
void SortRuleList(RuleList& rules, bool loadingRules = false);

// Removes empty rules and rules equal (byte for byte) to the rule just before them. Only
// adjacent repeats go: in a sorted list identical rules are adjacent unless rules that
// compare equal to them stand between them.
void TidyRuleList(RuleList& rules);

// What the rules find in the path of a folder, so that the paths of the folder's entries are
// matched without upper-casing and searching the folder's part again for each of them. Made
// by RuleMatcher::MatchFolder, used with the matcher that made it, by one thread.
class FolderMatch {
  private:
    friend class RuleMatcher;
    std::string upper_;  // the folder's path upper-cased, then an entry's name after it
    std::size_t size_ = 0;
    bool nodelInFolder_ = false;
    bool xdelInFolder_ = false;
};

// A search's private copy of both lists and the test of one path against them.
// Thread: built on the main thread, then used by the search worker only.
class RuleMatcher {
  public:
    RuleMatcher() = default;
    RuleMatcher(RuleList nodel, RuleList xdel);

    // MatchNodel when a NODEL rule occurs in the path (ASCII case ignored), else MatchXdel
    // when an XDEL rule does, else MatchNone. NODEL wins over XDEL. An empty rule occurs in
    // every path; a tidied list holds none.
    int MatchRules(std::string_view path) const;

    // The rules' findings in `folder`, the leading part that the paths of a folder's entries
    // share (the folder's path and its '/').
    FolderMatch MatchFolder(std::string_view folder) const;
    // The same as MatchRules(folder + name), where `folder` is the text that `match` was made
    // from: only the places where a rule could reach into `name` are searched.
    int MatchRules(FolderMatch& match, std::string_view name) const;

    const RuleList& NodelRules() const { return nodel_; }
    const RuleList& XdelRules() const { return xdel_; }

  private:
    RuleList nodel_;
    RuleList xdel_;
    mutable std::string upper_;  // work buffer, reused so matching allocates nothing
};

}  // namespace kelvane
