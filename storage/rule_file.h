// The rule file: one "<NODEL> rule" or "<XDEL> rule" line per rule.
#pragma once

#include <string>

#include "engine/rules.h"

namespace kelvane {

// Appends the rules of the file at `path` to the lists (never clears or tidies them). Each
// line is normalised, then parsed. A file that cannot be opened adds nothing, silently.
// Each list is sorted again after each added rule unless `loadingRules` is set.
void LoadRuleFile(const std::string& path, RuleList& nodel, RuleList& xdel, bool loadingRules);

// Writes both lists (NODEL first, empty rules skipped) to a temporary file beside `path` and
// renames it over `path` only when every write succeeded. Returns false, leaving the old file
// untouched, when the file cannot be written.
bool SaveRuleFile(const std::string& path, const RuleList& nodel, const RuleList& xdel);

// The message shown when SaveRuleFile fails: "ファイル%sに書き込めません" with the path.
std::string RuleFileWriteError(const std::string& path);

}  // namespace kelvane
