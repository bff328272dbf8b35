#include "storage/deletion_journal.h"

#include <errno.h>

#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/trash_info.h"

namespace kelvane {

namespace {

constexpr std::string_view kFirstLine = "KELVANE last-deletion 1";

// Splits `line` at TABs into exactly three fields.
bool SplitFields(std::string_view line, std::string_view (&fields)[3]) {
    for (int i = 0; i < 2; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return false;
        }
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[2] = line;
    return line.find('\t') == std::string_view::npos;
}

}  // namespace

std::string DeletionJournalPath(const std::string& xdgStateHome, const std::string& home) {
    if (!xdgStateHome.empty() && xdgStateHome[0] == '/') {
        return xdgStateHome + "/kelvane/last-deletion";
    }
    if (home.empty() || home[0] != '/') {
        return {};
    }
    return home + "/.local/state/kelvane/last-deletion";
}

std::string DeletionJournalPath() {
#ifdef _WIN32
    // Windows: beside the fallback settings, %APPDATA%/kelvane/last-deletion.
    const std::string appData = AppDataFolder();
    return appData.empty() ? std::string() : appData + "/kelvane/last-deletion";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    return DeletionJournalPath(state != nullptr ? state : "", HomeFolder());
#endif
}

std::string DeletionJournalText(const std::vector<TrashRecord>& moved) {
    std::string text(kFirstLine);
    text += '\n';
    for (const TrashRecord& record : moved) {
        text += PercentEncodePath(record.trashFolder);
        text += '\t';
        text += PercentEncodePath(record.nameInTrash);
        text += '\t';
        text += PercentEncodePath(record.originalPath);
        text += '\n';
    }
    return text;
}

bool ParseDeletionJournal(const std::string& text, std::vector<TrashRecord>& moved) {
    moved.clear();
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            return false;  // cut short
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != kFirstLine) {
                return false;
            }
            first = false;
            continue;
        }
        std::string_view fields[3];
        if (!SplitFields(line, fields)) {
            return false;
        }
        moved.push_back(
            {PercentDecode(fields[0]), PercentDecode(fields[1]), PercentDecode(fields[2])});
    }
    return !first;
}

bool SaveDeletionJournal(const std::string& path, const std::vector<TrashRecord>& moved,
                         int& error) {
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    return MakeFolders(FolderOf(path), error) &&
           ReplaceFile(path, DeletionJournalText(moved), error);
}

bool LoadDeletionJournal(const std::string& path, std::vector<TrashRecord>& moved, int& error) {
    std::string text;
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    if (ReadWholeFile(path, text, error) != ReadOutcome::Complete) {
        return false;
    }
    if (!ParseDeletionJournal(text, moved)) {
        error = EINVAL;
        return false;
    }
    error = 0;
    return true;
}

}  // namespace kelvane
