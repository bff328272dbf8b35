// Rows as a search records them: with the identity of the entry each names, taken from the
// disk as it is now, and the identity of the folder searched. A deletion moves a row's entry
// only while it is still that entry, so every test that deletes builds its rows this way.
#pragma once

#include <string>
#include <vector>

#include "engine/result_list.h"
#include "platform/entry_identity.h"

namespace kelvane::test {

// What a search records of the entry at `path` (not followed when a link): device, inode,
// kind, whether an empty file, and for a folder the digest of everything below it.
EntryIdentity RecordedNow(const std::string& path);

// The identity of the folder `root` that a search opened (followed, as the search does).
SearchRootIdentity RootNow(const std::string& root);

// The row of `path` as a search would make it now: a directory row for a folder (`path`
// without its trailing '/'), else a file row of `reason`.
DeleteCandidate RecordedRow(bool ticked, const std::string& path, bool directory,
                            DeleteReason reason = DeleteReason::ZeroSizeFile);

// `row` with the identity of the entry it names now (its texts, tick, reason and facts kept). A row
// whose entry is missing keeps no identity, as a search never lists one.
DeleteCandidate Recorded(const DeleteCandidate& row);
std::vector<DeleteCandidate> Recorded(const std::vector<DeleteCandidate>& rows);

// Makes the entry each row names below an existing root (a folder for a directory row, an
// empty file otherwise, their folders too), then returns the rows with what a search records
// of them. For tests whose rows are made up: the tree is made to fit them.
std::vector<DeleteCandidate> MakeAndRecord(const std::vector<DeleteCandidate>& rows);

}  // namespace kelvane::test
