// The shell's Recycle Bin folder: what it holds, and putting an item back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvane::win {

// Whether the program runs under wine (whose bin is the freedesktop trash of the home).
bool UnderWine();

// One item of the Recycle Bin: the name that identifies it in the bin folder (its parsing name;
// under wine, whose parsing name is only the original name, its entry's name in the trash; empty
// when that cannot be read) and the path it came from, both as the program keeps paths (UTF-8,
// '/'). `filePath` is the entry that holds the item in the bin (Windows: the "$R" entry in the
// volume's $Recycle.Bin folder, as the shell names it; wine: the entry in files/ of its trash);
// empty when it cannot be told.
struct BinItem {
    std::string parsingName;
    std::string originalPath;
    std::string filePath;
};

// The items of the Recycle Bin, or false with `reason` (a sentence) when it cannot be read
// (under wine also when its trash folder is not there: wine's listing of a trash it cannot make
// ends the process).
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
