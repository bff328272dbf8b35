/*
 * Holds the help text and turns the command-line arguments into a ScanOptions, or into one error
 * message. Parsing has two stages: a loop reads the arguments from left to right and records what
 * was given, then a chain of checks rejects combinations that do not go together. The order of
 * those checks matters, since the modes without a ROOT return before ROOT is required, and later
 * checks rely on what earlier ones have ruled out. Nothing is opened or run here.
 */
#include "cli/scan_options.h"

#include "engine/find_th.h"

namespace kelvane {

// Apart from the default thread count, which is asserted below, nothing ties this text to the
// parser, so a change to an option has to be made in both. Backslashes are doubled for the
// compiler: four in the source print as two.
const char* const ScanUsage =
    "usage: kelvane-scan [--rules FILE] [--nodel RULE]... [--xdel RULE]...\n"
    "                    [--threads N] [--columns] [--walk-order | --plan [--explain] |\n"
    "                    --trash] ROOT\n"
    "       kelvane-scan --rules FILE --list-rules\n"
    "       kelvane-scan --help | --version\n"
    "       kelvane-scan --undo\n"
    "\n"
    "Searches ROOT as the KELVANE window does and prints the rows of the result list,\n"
    "one a line: tick (1 or 0), TAB, name, TAB, folder, TAB, reason.\n"
    "Inside a field a backslash is written \\\\, a TAB \\t, a CR \\r and a LF \\n.\n"
    "\n"
    "  --rules FILE   read the rules of a KELVANE rule file (\"<NODEL> rule\" and\n"
    "                 \"<XDEL> rule\" lines) as the window reads it, together with\n"
    "                 the rules of --nodel and --xdel\n"
    "  --list-rules   with --rules and without ROOT: print the rule file the window\n"
    "                 would write if it were started with FILE and closed at once\n"
    "  --nodel RULE   a rule for paths that must stay (may be repeated)\n"
    "  --xdel RULE    a rule for paths that are always listed (may be repeated)\n"
    "  --threads N    walk with N threads (N >= 1, default 4, as the window does; at\n"
    "                 most 16, fewer under a low limit of open files); the rows, their\n"
    "                 order and the messages are the same for every N\n"
    "  --columns      each row line gets two more fields after TABs: the bytes that\n"
    "                 would move with the row (a file's size; a folder's regular files)\n"
    "                 and the modification time the search saw, local time, as\n"
    "                 YYYY/MM/DD HH:MM (the window's サイズ and 更新日時 columns)\n"
    "  --walk-order   print the rows in the order the search found them,\n"
    "                 not in the list's final order (folder, ascending)\n"
    "  --plan         instead of the rows, print the targets that the window's Delete\n"
    "                 would move to the trash for the rows as the search ticked them, in\n"
    "                 the order it would move them, one a line (a folder with a trailing /,\n"
    "                 escaped as above); nothing is moved\n"
    "  --explain      with --plan: each target line gets three more fields after TABs:\n"
    "                 the bytes of every regular file that would move with it, the\n"
    "                 number of entries that would (1 for a file; a folder and\n"
    "                 everything below it) and its reason; then each row listed to go\n"
    "                 that will not move, one a line: its path, TAB, the unticked row or\n"
    "                 the entry kept by a NODEL rule that spares it (both as the targets\n"
    "                 are written); then the totals, one a line: 合計, TAB, a reason or\n"
    "                 全体 (all), TAB, targets, TAB, bytes, TAB, entries\n"
    "  --trash        move those targets to the trash as the window's Delete does, printing\n"
    "                 each as it is sent, then a line with the number of targets sent and of\n"
    "                 those that failed; each failure (path and reason) goes to stderr.\n"
    "                 A target that is no longer the entry the search listed (replaced,\n"
    "                 grown, a folder whose content changed, a link on its way) stays, with\n"
    "                 its reason, as a failure does.\n"
    "                 Where the moved items went is kept in\n"
    "                 $XDG_STATE_HOME/kelvane/last-deletion (~/.local/state/...),\n"
    "                 written ahead as they move; SIGINT, SIGTERM and SIGHUP stop the run\n"
    "                 between targets. ROOT is taken by its real path (links resolved).\n"
    "                 One deletion runs at a time: while another --trash, --undo or a\n"
    "                 deletion of the window runs, \"別の削除が実行中です\" goes to stderr\n"
    "                 and nothing moves\n"
    "  --undo         without ROOT: put every item of the last deletion (of --trash or of\n"
    "                 the window) back where it was, printing each restored path; an item\n"
    "                 whose place is taken or whose folder is gone, that is not the item\n"
    "                 that moved, or whose place is not below the deletion's ROOT stays in\n"
    "                 the trash and is reported on stderr (and kept for a later --undo)\n"
    "  --help         show this text\n"
    "  --version      show the version of kelvane-scan\n"
    "\n"
    "A rule file that cannot be read adds no rules, as in the window (with a warning);\n"
    "one that is there but cannot be read in full (no access, not a regular file, a\n"
    "read error) gives the rules read before the failure, with a warning.\n"
    "See the manual page kelvane-scan(1) for the files, the environment and examples.\n"
    "\n"
    "Exit status: 0 done, 1 ROOT cannot be opened, the rules cannot be printed (or\n"
    "the rule file was not read in full), a target could not be moved to the trash or\n"
    "an item could not be put back, 2 bad usage, 3 another deletion is running\n"
    "(--trash, --undo), 128 + the signal's number when stopped by SIGINT, SIGTERM\n"
    "or SIGHUP (--trash).\n";

// The usage text names the default.
static_assert(DefaultSearchThreads == 4);

namespace {

// A count from 1 to 256, in decimal digits only.
bool ParseThreadCount(const std::string& text, int& count) {
    // Three digits at most keep the value at 999 or less, so the sum below cannot overflow.
    // Leading zeros count as digits: "004" gives 4, "0004" is refused.
    if (text.empty() || text.size() > 3) {
        return false;
    }
    int value = 0;
    for (const char c : text) {
        // Signs, spaces and decimal points fail here as well, so "+4" and "4 " are not numbers.
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    // The parser accepts more than the 16 threads that the usage text gives as the most used; that
    // lower limit is not applied here.
    if (value < 1 || value > 256) {
        return false;
    }
    // Written on success alone, so a refused text leaves the caller's count as it was.
    count = value;
    return true;
}

}  // namespace

// Returns false with `error` set at the first problem; `options` may then be partly filled.
// `error` must be empty on entry, because the --threads branch tests it to choose its message.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options,
                      std::string& error) {
    bool rootSeen = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the option as its value. `i` is captured by reference, so the
        // increment makes the loop skip that argument. The value is not examined: "--nodel --xdel"
        // gives the rule "--xdel" and does not start a second option.
        auto value = [&](std::vector<std::string>& into) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            into.push_back(args[++i]);
            return true;
        };
        // After the first "--" no argument is read as an option, so "-- -dir" gives the ROOT
        // "-dir". A second "--" is itself taken as ROOT.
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
        } else if (!optionsEnded && arg == "--rules") {
            if (options.rulesGiven) {
                error = "only one --rules may be given";
                return false;
            }
            // `value` appends to a vector, so a single-valued option collects into a temporary
            // one, which holds exactly one element on success.
            std::vector<std::string> file;
            if (!value(file)) {
                return false;
            }
            options.rulesFile = file.front();
            // A flag of its own, because an empty file name still counts as given.
            options.rulesGiven = true;
        } else if (!optionsEnded && arg == "--list-rules") {
            options.listRules = true;
        } else if (!optionsEnded && arg == "--threads") {
            std::vector<std::string> count;
            // If the value is missing, `value` has already set the error and count.front() is not
            // evaluated. Otherwise the number was refused and the message below is used. When
            // --threads is repeated, the last one wins.
            if (!value(count) || !ParseThreadCount(count.front(), options.threads)) {
                if (error.empty()) {
                    error = "--threads needs a whole number from 1 to 256";
                }
                return false;
            }
        } else if (!optionsEnded && arg == "--walk-order") {
            options.walkOrder = true;
        } else if (!optionsEnded && arg == "--columns") {
            options.columns = true;
        } else if (!optionsEnded && arg == "--plan") {
            options.plan = true;
        } else if (!optionsEnded && arg == "--explain") {
            options.explain = true;
        } else if (!optionsEnded && arg == "--trash") {
            options.trash = true;
        } else if (!optionsEnded && arg == "--undo") {
            options.undo = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            // The loop goes on after this, so an unknown option later on the line is still an
            // error.
            options.help = true;
        } else if (!optionsEnded && arg == "--version") {
            // A lone "-" and an empty argument are too short to be options and fall through to
            // ROOT.
            options.version = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (rootSeen) {
            error = "only one ROOT may be given";
            return false;
        } else {
            options.root = arg;
            // Kept apart from options.root, so that an empty ROOT can be told from a missing one.
            rootSeen = true;
        }
    }
    // Returns before the combination checks: "--help --plan --trash" is accepted, though --plan
    // and --trash exclude each other.
    if (options.help || options.version) {
        return true;
    }
    // Counts the chosen modes; "--plan --trash" gives 2 and is refused, while 0 means the plain
    // row listing.
    if ((options.walkOrder ? 1 : 0) + (options.plan ? 1 : 0) + (options.trash ? 1 : 0) > 1) {
        error = "--walk-order, --plan and --trash exclude each other";
        return false;
    }
    // --walk-order is not tested because it prints rows too, so --columns may go with it.
    if (options.columns && (options.plan || options.trash)) {
        error = "--columns goes with the rows, not with --plan or --trash";
        return false;
    }
    // This has to come before the --undo and --list-rules checks: they do not test explain, but
    // they refuse plan, and explain without plan ends here.
    if (options.explain && !options.plan) {
        error = "--explain needs --plan";
        return false;
    }
    // Tested before --list-rules, so giving both reports the --undo message. A thread count above
    // 0 means --threads was given, since the parser stores no smaller number; the field must
    // therefore start at 0 or below.
    if (options.undo) {
        if (rootSeen || options.rulesGiven || options.listRules || !options.nodel.empty() ||
            !options.xdel.empty() || options.walkOrder || options.plan || options.trash ||
            options.columns || options.threads > 0) {
            error = "--undo takes no ROOT and no other option";
            return false;
        }
        return true;
    }
    if (options.listRules) {
        // The listing shows the file alone: anything that belongs to a search has no place.
        if (!options.rulesGiven) {
            error = "--list-rules needs --rules FILE";
            return false;
        }
        if (rootSeen || !options.nodel.empty() || !options.xdel.empty() || options.walkOrder ||
            options.plan || options.trash || options.columns || options.threads > 0) {
            error = "--list-rules takes no ROOT, --nodel, --xdel, --walk-order, --plan or --trash";
            return false;
        }
        // Returns before the ROOT checks, as this mode needs none.
        return true;
    }
    if (!rootSeen) {
        error = "ROOT is missing";
        return false;
    }
    // An empty argument reaches this point when, for example, a script passes a quoted variable
    // that is not set.
    if (rootSeen && options.root.empty()) {
        error = "ROOT is empty";
        return false;
    }
    return true;
}

}  // namespace kelvane
