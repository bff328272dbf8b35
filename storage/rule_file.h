// The rule file: one "<NODEL> rule" or "<XDEL> rule" line per rule, plain bytes, LF line ends.
#pragma once

#include <string>

#include "engine/rules.h"

namespace kelvane {

// Appends the rules of the file at `path` to the lists; never clears or tidies them, so
// loading a file twice lists every rule twice until the next TidyRuleList.
//
// The file is read as text: every CR byte is dropped (CR LF and LF read alike) and a byte 0x1A
// ends it. Lines are read whole, however long; a NUL byte ends a line's text. Each line is
// normalised with NormalizeRule and then parsed as ParseRuleLine does. Unless `loadingRules`
// is set, a list that got rules is sorted by CompareRules afterwards, as if it had been
// sorted again after each rule it got.
//
// Returns false when the file cannot be opened (missing, no access, empty path): then
// nothing is added, and the window reports nothing. A read that fails part way keeps the
// rules of the whole lines read before it and returns true.
// Thread: any; touches only the file and the two lists.
bool LoadRuleFile(const std::string& path, RuleList& nodel, RuleList& xdel, bool loadingRules);

// The list a rule-file line adds to.
enum class RuleTag { None, Nodel, Xdel };

struct RuleLine {
    RuleTag tag = RuleTag::None;
    std::string value;  // the rule; may be empty for a "<NODEL>" line with nothing after it
};

// Parses one line (without its line end) as the reader does: the line is normalised first
// (blanks dropped, letters upper-cased, '\' written as '/'); the tag is the first word
// between the first '<' and the first '>' after it; the value is the first word after the
// first '>' of the whole line, which may stand before the '<' ("A>B<NODEL>C" gives "B<NODEL>C").
// A word is a run of bytes up to the next tab, LF, VT, FF, CR or space; bytes of 0x80 and
// above never end a word. The tag is compared with NODEL and XDEL without regard to case; a
// line without '<', without '>' after it, with another tag or with no tag is RuleTag::None.
RuleLine ParseRuleLine(std::string line);

// The file's contents for the two lists: "<NODEL> %s\n" for each NODEL rule in list order,
// then "<XDEL> %s\n" for each XDEL rule; empty rules are left out, nothing else is filtered.
std::string RuleFileText(const RuleList& nodel, const RuleList& xdel);

// Writes RuleFileText to `path` through a temporary file beside it that replaces the old file
// only when every write, the flush and the close succeeded. Returns false, leaving the old
// file exactly as it was, when the file cannot be written for any reason (empty path,
// missing folder, no access, a folder in its place, a full disk, an I/O error). Folders are
// never made. Thread: any.
bool SaveRuleFile(const std::string& path, const RuleList& nodel, const RuleList& xdel);

// The message shown when SaveRuleFile fails: "ファイル%sに書き込めません" with the path.
std::string RuleFileWriteError(const std::string& path);

}  // namespace kelvane
