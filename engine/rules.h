// The two rule lists and the test of a path against them.
//
// A rule is a byte string in normal form: no blank (0x20), no lower-case ASCII letter and
// no backslash (a backslash written by the user becomes '/', so a rule typed with
// Windows-style separators still matches our paths). A rule matches every path that
// contains it as a run of bytes, ignoring ASCII letter case. Everything here works on
// bytes: a multi-byte UTF-8 character gets no special treatment, and none is needed,
// because no byte of such a character is an ASCII letter, a blank or a '/'.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

using RuleList = std::vector<std::string>;

// What the rules say of a path: no rule occurs in it, a NODEL rule does (the entry stays:
// listed unticked, and counted as content that keeps its folder), or only an XDEL rule does
// (the entry is listed whatever it is).
enum class RuleMatch : std::uint8_t { None, Nodel, Xdel };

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
// matched without reading the folder's part again for each of them: the state of the rules'
// automaton at the end of the folder's text, and the first rule of each list found in it.
// Made by RuleMatcher::MatchFolder, used with the matcher that made it (or a copy of it).
class FolderMatch {
  private:
    friend class RuleMatcher;
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    int state_ = 0;
    std::size_t nodelRule_ = None;  // the first rule found in the folder, when one was
    std::size_t xdelRule_ = None;
};

// How far each rule reached in one search: how many entries it decided (a NODEL rule: entries
// it unticked or kept off the list; an XDEL rule: entries it forced), out of every entry the
// search matched, and whether it occurs in the search root's own path (then it decides every
// entry). Counted by the search's matcher while it walks, from any number of threads, with
// relaxed atomic counters; read on the main thread (exact once the search has ended).
class RuleReach {
  public:
    // `nodel` and `xdel`: the lists the search matches with; `root`: its root folder.
    RuleReach(RuleList nodel, RuleList xdel, std::string_view root);

    enum class Kind { Nodel, Xdel };
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

    // The index of `rule` in the list of `kind`, or NotFound (a rule added since the search).
    std::size_t Find(Kind kind, std::string_view rule) const;
    std::uint64_t Count(Kind kind, std::size_t index) const;
    bool MatchesRoot(Kind kind, std::size_t index) const;
    // Every entry the search matched against the rules.
    std::uint64_t Entries() const { return entries_.load(std::memory_order_relaxed); }
    // A rule to warn about: it occurs in the root's path, or it decided more than half of the
    // entries.
    bool Sweeping(Kind kind, std::size_t index) const;

    // Called by the matcher.
    void CountEntry() { entries_.fetch_add(1, std::memory_order_relaxed); }
    void CountRule(Kind kind, std::size_t index);

  private:
    struct Side {
        RuleList rules;
        std::vector<char> atRoot;
        std::unique_ptr<std::atomic<std::uint64_t>[]> counts;
    };
    const Side& SideOf(Kind kind) const { return kind == Kind::Nodel ? nodel_ : xdel_; }

    Side nodel_;
    Side xdel_;
    std::atomic<std::uint64_t> entries_{0};
};

// The test of one path against both lists of a search, in one pass over the path whatever
// the number of rules: both lists are read into one automaton, built once and shared, never
// changed, by every copy of the matcher (each walking thread has its own copy); the lists
// themselves are not kept.
// Thread: built on the main thread; each copy is then used by one thread.
class RuleMatcher {
  public:
    RuleMatcher() = default;
    RuleMatcher(const RuleList& nodel, const RuleList& xdel);

    // Nodel when a NODEL rule occurs in the path (ASCII case ignored), else Xdel when an
    // XDEL rule does, else None. NODEL wins over XDEL. An empty rule occurs in
    // every path; a tidied list holds none.
    RuleMatch MatchRules(std::string_view path) const;

    // The rules' findings in `folder`, the leading part that the paths of a folder's entries
    // share (the folder's path and its '/').
    FolderMatch MatchFolder(std::string_view folder) const;
    // The same as MatchFolder(parentFolder + name + "/"), where `parent` was made from
    // `parentFolder`: only the name and its '/' are read.
    FolderMatch MatchFolderBelow(const FolderMatch& parent, std::string_view name) const;
    // The same as MatchRules(folder + name), where `folder` is the text that `match` was made
    // from: only the places where a rule could reach into `name` are searched. The search's
    // test of each entry: counted into the reach, when one is attached.
    RuleMatch MatchRules(FolderMatch& match, std::string_view name) const;

    // Counts every later MatchRules(match, name) into `reach` (shared by the copies of this
    // matcher; nothing is counted when null): the entry, and the rule that decided it (a NODEL
    // rule before any XDEL rule; the first in list order found in the folder's own path when
    // one is there, else the first in the path).
    void CountInto(std::shared_ptr<RuleReach> reach) { reach_ = std::move(reach); }

    // Whether the NODEL list it was made from held a rule.
    bool HasNodelRules() const;

  private:
    struct Compiled;
    std::shared_ptr<const Compiled> rules_;  // null without rules
    std::shared_ptr<RuleReach> reach_;
};

}  // namespace kelvane
