// The shell's Recycle Bin folder: what it holds, and putting an item back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvane::win {

// One item of the Recycle Bin: its parsing name in the bin folder (what identifies it there)
// and the path it came from, both as the program keeps paths (UTF-8, '/').
// `filePath` is the entry that holds the item in the bin, when the shell names it by an absolute
// path (Windows: the "$R" entry in the volume's $Recycle.Bin folder); empty when it does not
// (wine's bin gives only the item's own name).
struct BinItem {
    std::string parsingName;
    std::string originalPath;
    std::string filePath;
};

// The items of the Recycle Bin, or false with `reason` (a sentence) when it cannot be read.
// Thread: any; initialises COM on the calling thread for the length of the call.
bool ListRecycleBin(std::vector<BinItem>& items, std::string& reason);

// Puts the item `parsingName` back through the bin's own "&Restore" command (chosen by its menu
// id; the verb "undelete" is taken where the shell names its commands). False with `reason`
// when the item is not in the bin or the command cannot be run. `check`, when given, is asked
// about the very item found, right before the command: a non-empty answer is the refusal, and
// the item stays.
using BinItemCheck = std::function<std::string(const BinItem& item)>;
bool RestoreBinItem(const std::string& parsingName, const std::string& originalPath,
                    std::string& reason, const BinItemCheck& check = {});

}  // namespace kelvane::win
