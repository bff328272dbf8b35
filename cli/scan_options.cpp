#include "cli/scan_options.h"

namespace kelvane {

const char* const ScanUsage =
    "usage: kelvane-scan [--nodel RULE]... [--xdel RULE]... [--walk-order | --plan | --trash]\n"
    "                    ROOT\n"
    "\n"
    "Searches ROOT as the KELVANE window does and prints the rows of the result list,\n"
    "one a line: tick (1 or 0), TAB, name, TAB, folder, TAB, reason.\n"
    "Inside a field a backslash is written \\\\, a TAB \\t, a CR \\r and a LF \\n.\n"
    "\n"
    "  --nodel RULE   a rule for paths that must stay (may be repeated)\n"
    "  --xdel RULE    a rule for paths that are always listed (may be repeated)\n"
    "  --walk-order   print the rows in the order the search found them,\n"
    "                 not in the list's final order (folder, ascending)\n"
    "  --plan         instead of the rows, print the targets that the window's Delete\n"
    "                 would move to the trash for the rows as the search ticked them, in\n"
    "                 the order it would move them, one a line (a folder with a trailing /,\n"
    "                 escaped as above); nothing is moved\n"
    "  --trash        move those targets to the trash as the window's Delete does, printing\n"
    "                 each as it is sent, then a line with the number of targets sent and of\n"
    "                 those that failed; each failure (path and reason) goes to stderr\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 done, 1 ROOT cannot be opened or a target could not be moved to the\n"
    "trash, 2 bad usage.\n";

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
        } else if (!optionsEnded && arg == "--plan") {
            options.plan = true;
        } else if (!optionsEnded && arg == "--trash") {
            options.trash = true;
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
    if ((options.walkOrder ? 1 : 0) + (options.plan ? 1 : 0) + (options.trash ? 1 : 0) > 1) {
        error = "--walk-order, --plan and --trash exclude each other";
        return false;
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
