// The text of a trash's .trashinfo files and the names items take in a trash.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// A path's own bytes as the Path= key holds them: every byte but the unreserved URI
// characters (A-Z a-z 0-9 - . _ ~) and '/' written as %XX (upper-case hex), so the value is
// plain ASCII whatever the bytes were (blanks, '%', a newline, text that is not UTF-8).
std::string PercentEncodePath(std::string_view path);

// %XX sequences turned back into their bytes; anything else kept as it is.
std::string PercentDecode(std::string_view text);

// The whole info file: "[Trash Info]", "Path=" with the encoded path, "DeletionDate=" with
// `when` in local time as YYYY-MM-DDThh:mm:ss, each line ending in a newline.
std::string TrashInfoText(std::string_view path, std::time_t when);

// The decoded Path= of an info file's text, or nothing when the text is not a trash info
// (no "[Trash Info]" group or no Path= key in it).
std::optional<std::string> TrashInfoPath(std::string_view text);

// The longest name an item may take in a trash: its info file adds ".trashinfo" and must
// still be a valid file name.
constexpr std::size_t kMaxTrashName = 255 - 10;

// The name to try for an item called `name` at try `attempt` (0, 1, ...). Try 0 is the
// item's own name when it fits kMaxTrashName. Every later try (and try 0 of a name that is
// too long) inserts '.' and 16 random hex digits before the name's extension, shortening
// the stem (never cutting a UTF-8 sequence) to fit, so a free name is found in a constant
// number of tries however many items of that name the trash holds.
// Thread: any.
std::string TrashNameCandidate(const std::string& name, int attempt);

}  // namespace kelvane
