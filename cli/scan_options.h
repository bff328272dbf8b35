// The command line of kelvane-scan.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

struct ScanOptions {
    std::vector<std::string> nodel;  // as given, normalised later
    std::vector<std::string> xdel;
    std::string rulesFile;  // --rules: a rule file read as the window reads it
    bool rulesGiven = false;
    bool listRules = false;  // --list-rules: print the rule file the window would write
    bool walkOrder = false;
    bool columns = false;  // --columns: each row line also gives the size and the time
    int threads = 0;       // --threads N: walking threads of the search; 0 the default
    bool plan = false;     // print the deletion targets instead of the rows
    bool explain = false;  // with plan: also the spared rows and what spares them
    bool trash = false;    // move the deletion targets to the trash
    bool undo = false;     // put the items of the last deletion back
    bool help = false;
    bool version = false;  // --version: print the program's name and version
    std::string root;
};

// Parses the arguments after the program name. Returns false with `error` set on bad usage.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options,
                      std::string& error);

extern const char* const ScanUsage;

}  // namespace kelvane
