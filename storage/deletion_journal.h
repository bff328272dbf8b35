// The journal of the last deletion: where each item that a deletion run or the single-item
// delete moved went, so that it can be put back later (kelvane-scan --undo).
#pragma once

#include <string>
#include <vector>

#include "platform/trash.h"

namespace kelvane {

// $XDG_STATE_HOME/kelvane/last-deletion, or ~/.local/state/kelvane/last-deletion when
// XDG_STATE_HOME is unset, empty or relative. Empty when no absolute home is known.
// `xdgStateHome` and `home` as the environment gives them.
std::string DeletionJournalPath(const std::string& xdgStateHome, const std::string& home);
// The same in the environment of this process ($HOME or the password database).
std::string DeletionJournalPath();

// The file's text: a first line "KELVANE last-deletion 1", then one line an item: trash
// folder, name in the trash and original path, percent-encoded, separated by TABs.
std::string DeletionJournalText(const std::vector<TrashRecord>& moved);
// Reads that text back. Returns false when it is not a journal (a line it cannot read).
bool ParseDeletionJournal(const std::string& text, std::vector<TrashRecord>& moved);

// Replaces the journal at `path` with `moved` (its folder made 0700 when missing), all or
// nothing, through the same replace-safely helper as the settings. Returns false with `error`
// set (errno) when it could not be written; the old journal then stays whole.
// Thread: any.
bool SaveDeletionJournal(const std::string& path, const std::vector<TrashRecord>& moved,
                         int& error);
// Reads the journal at `path`. Returns false with `error` set (errno, or EINVAL for a file
// that is not a journal); a missing file is ENOENT.
bool LoadDeletionJournal(const std::string& path, std::vector<TrashRecord>& moved, int& error);

}  // namespace kelvane
