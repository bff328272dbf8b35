// The rule file: one "<NODEL> rule" or "<XDEL> rule" line per rule, plain bytes, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "engine/rules.h"
#include "platform/files.h"

namespace kelvane {

// How far a rule file was read.
enum class RuleFileRead {
    Complete,    // read to its end (an empty file included)
    Missing,     // nothing at the path (or the path is empty): there are no rules
    Incomplete,  // it is there but was not read, or not to its end
};

struct RuleFileLoad {
    RuleFileRead outcome = RuleFileRead::Complete;
    int error = 0;  // for Incomplete: an errno value or kNotRegularFile (FileErrorText)
};

// Appends the rules of the file at `path` to the lists; never clears or tidies them, so
// loading a file twice lists every rule twice until the next TidyRuleList.
//
// The file is read as text: every CR byte is dropped (CR LF and LF read alike) and a byte 0x1A
// ends it. Lines are read whole, however long; a NUL byte ends a line's text. Each line is
// normalised with NormalizeRule and then parsed as ParseRuleLine does. Unless `loadingRules`
// is set, a list that got rules is sorted by CompareRules afterwards, as if it had been
// sorted again after each rule it got.
//
// Only a regular file is read, and nothing blocks (see ReadFileChunks): a FIFO, device or
// folder in its place is Incomplete. A file that cannot be opened (no access, ...) is
// Incomplete and adds nothing. A read that fails part way keeps the rules of the whole lines
// read before it and is Incomplete: such a file must not be replaced (RuleFileGuard).
// `calls` lets a test make a read fail. Thread: any; touches only the file and the lists.
RuleFileLoad LoadRuleFile(const std::string& path, RuleList& nodel, RuleList& xdel,
                          bool loadingRules, const FileReadCalls& calls = FileReadCalls::Real());

// The rule file as both programs read it at start-up: its rules appended to the lists in file
// order (LoadRuleFile with `loadingRules`), then each list tidied (TidyRuleList) and sorted
// (SortRuleList). The rules read stand whatever the outcome; the caller tells the user of a
// file not read in full and never saves over it (RuleFileGuard). Thread: as LoadRuleFile.
RuleFileLoad LoadStartupRules(const std::string& path, RuleList& nodel, RuleList& xdel);

// The rule files of this session that are there but were not read in full: saving the lists
// over one of them would lose every rule that was never read. A file is known by the path
// text it was loaded from; every path a session saves to was loaded first (at start-up or
// from the rule page), so each spelling of a path that was refused is known.
// Thread: the owner's.
class RuleFileGuard {
  public:
    // Takes the outcome of loading `path`: Incomplete marks it, a complete read clears it.
    void Loaded(const std::string& path, const RuleFileLoad& load);
    // Whether the lists may be saved to `path`.
    bool MayReplace(const std::string& path) const;

  private:
    std::vector<std::string> unread_;
};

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

// Writes RuleFileText to `path` through ReplaceFile: a temporary file beside it replaces the
// old file only when every write, the flush and the close succeeded, or, in a folder that
// takes no new file, the file is rewritten in place with its old bytes put back on failure.
// Returns false, leaving the old file exactly as it was, when the file cannot be written for
// any reason (empty path, missing folder, no access, a folder, FIFO or device in its place, a
// full disk, an I/O error). Folders are never made. Thread: any.
bool SaveRuleFile(const std::string& path, const RuleList& nodel, const RuleList& xdel);

// The message shown when SaveRuleFile fails or the file may not be replaced:
// "ファイル%sに書き込めません" with the path.
std::string RuleFileWriteError(const std::string& path);

// The message shown when a file is there but cannot be read in full:
// "ファイル%sを読み込めません" with the path.
std::string FileReadError(const std::string& path);

}  // namespace kelvane
