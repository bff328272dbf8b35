#include "cli/scan_options.h"

namespace kelvane {

const char* const ScanUsage =
    "usage: kelvane-scan [--nodel RULE]... [--xdel RULE]... [--walk-order] ROOT\n"
    "\n"
    "Searches ROOT as the KELVANE window does and prints the rows of the result list,\n"
    "one a line: tick (1 or 0), TAB, name, TAB, folder, TAB, reason.\n"
    "Inside a field a backslash is written \\\\, a TAB \\t, a CR \\r and a LF \\n.\n"
    "\n"
    "  --nodel RULE   a rule for paths that must stay (may be repeated)\n"
    "  --xdel RULE    a rule for paths that are always listed (may be repeated)\n"
    "  --walk-order   print the rows in the order the search found them,\n"
    "                 not in the list's final order (folder, ascending)\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 done, 1 ROOT cannot be opened, 2 bad usage.\n";

bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options,
                      std::string& error) {
    bool rootSeen = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::vector<std::string>& into) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            into.push_back(args[++i]);
            return true;
        };
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--nodel") {
            if (!value(options.nodel)) {
                return false;
            }
        } else if (!optionsEnded && arg == "--xdel") {
            if (!value(options.xdel)) {
                return false;
            }
        } else if (!optionsEnded && arg == "--walk-order") {
            options.walkOrder = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            options.help = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (rootSeen) {
            error = "only one ROOT may be given";
            return false;
        } else {
            options.root = arg;
            rootSeen = true;
        }
    }
    if (!options.help && !rootSeen) {
        error = "ROOT is missing";
        return false;
    }
    if (rootSeen && options.root.empty()) {
        error = "ROOT is empty";
        return false;
    }
    return true;
}

}  // namespace kelvane
