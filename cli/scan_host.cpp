/*
 * Turns the callbacks of a search or deletion run into a progress line on stderr and lists that
 * the caller reads afterwards, and formats result rows as TAB-separated lines. Drawing the
 * progress line sets lineShown_; a warning, or the end of the run, erases the line and clears the
 * flag, so the two kinds of output do not mix. The formatting functions at the end keep no state:
 * the ones that return a string wrap the ones that append.
 */
#include "cli/scan_host.h"

#include <ctime>

#include "engine/progress.h"
#include "platform/directory.h"

namespace kelvane {

ScanHost::ScanHost() {
    // RowsAppended is reached through this registration; without it walkOrder_ would stay empty.
    rows_.SetObserver(this);
}

void ScanHost::SetRunActive(bool active) {
    runActive_ = active;
    // The test on lineShown_ keeps escape bytes out of stderr when no progress line was drawn.
    if (!active && lineShown_) {
        std::fputs("\r\033[K", stderr);
        lineShown_ = false;
    }
}

void ScanHost::ShowFolderText(const std::string& text) {
    folderText_ = text;
    DrawProgressLine();
}

void ScanHost::ShowStatusText(const std::string& text) {
    // The deletion's last line (what went to the trash) comes after the run: the program
    // prints its own summary on stdout, and the progress line has been taken away.
    if (!runActive_) {
        return;
    }
    folderText_ = text;
    DrawProgressLine();
}

void ScanHost::ProgressChanged() {
    DrawProgressLine();
}

void ScanHost::DrawProgressLine() {
    if (!showProgress) {
        return;
    }
    // The folder's tail fits a terminal line; bytes of a cut UTF-8 character are harmless.
    constexpr std::size_t kTail = 60;
    std::string tail = folderText_;
    if (tail.size() > kTail) {
        // A path of 70 bytes loses its first 10 and is shown as "..." and the last 60, 63 bytes in
        // all.
        tail.erase(0, tail.size() - kTail);
        tail.insert(0, "...");
    }
    // No newline is written, so the next draw goes over this one; clearing to the end of the line
    // removes what a longer earlier text would leave.
    std::fprintf(stderr, "\r\033[K%d/%d %zu %s", ProgressCurrent, ProgressTotal, rows_.size(),
                 tail.c_str());
    lineShown_ = true;
}

void ScanHost::FoldersUnreadable(const std::vector<ReadFailure>& failures) {
    for (const auto& failure : failures) {
        if (lineShown_) {
            std::fputs("\r\033[K", stderr);
            lineShown_ = false;
        }
        if (failure.error == OtherDeviceError) {
            std::fprintf(stderr, "kelvane-scan: notice: not entered (another file system): %s\n",
                         EscapeField(failure.folder).c_str());
        } else {
            std::fprintf(stderr, "kelvane-scan: warning: cannot read folder %s: %s\n",
                         EscapeField(failure.folder).c_str(), ErrorText(failure.error).c_str());
        }
        // Notices about another file system are stored here too, so the error field has to be read
        // to tell them from real read failures.
        unreadable_.push_back(failure);
    }
}

void ScanHost::TrashFailed(const std::vector<TrashFailure>& failures) {
    trashFailures_.insert(trashFailures_.end(), failures.begin(), failures.end());
}

void ScanHost::RowsAppended(std::size_t first) {
    if (!keepWalkOrder) {
        return;
    }
    const auto& all = rows_.Rows();
    // Copies the rows from index `first` on: with 5 rows and `first` 3, rows 3 and 4. They are
    // copied at once because the list's own order may change later.
    walkOrder_.insert(walkOrder_.end(), all.begin() + static_cast<std::ptrdiff_t>(first),
                      all.end());
}

std::string EscapeField(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

void AppendEscaped(std::string& out, std::string_view text) {
    // Names rarely hold a byte to escape: copy the runs between such bytes whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escaped = nullptr;
        switch (text[i]) {
            case '\\':
                escaped = "\\\\";
                break;
            case '\t':
                escaped = "\\t";
                break;
            case '\r':
                escaped = "\\r";
                break;
            case '\n':
                escaped = "\\n";
                break;
            default:
                // This continues the for loop, not the switch: an ordinary byte just makes the
                // pending run longer.
                continue;
        }
        // For "a", TAB, "b" this appends "a" and "\t" as two characters and sets run to 2; the
        // append after the loop adds "b".
        out.append(text.substr(run, i - run)).append(escaped);
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string RowLine(const DeleteCandidate& row, bool columns) {
    std::string line;
    AppendRowLine(line, row, columns);
    return line;
}

std::string RowTimeText(std::int64_t seconds) {
    if (seconds == 0) {
        return {};
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = {};
#ifdef _WIN32
    // The two functions take their arguments in opposite order and report success differently, 0
    // here and a non-null pointer below.
    const bool converted = localtime_s(&local, &time) == 0;
#else
    const bool converted = localtime_r(&time, &local) != nullptr;
#endif
    if (!converted || std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local) == 0) {
        return {};
    }
    return text;
}

void AppendRowLine(std::string& out, const DeleteCandidate& row, bool columns) {
    out += row.Checked() ? '1' : '0';
    out += '\t';
    AppendEscaped(out, row.Name());
    out += '\t';
    AppendEscaped(out, row.Folder());
    out += '\t';
    out += ReasonText(row.Reason());
    if (columns) {
        out += '\t';
        out += std::to_string(row.Bytes());
        out += '\t';
        // An unknown time adds nothing after its TAB, so the number of fields stays the same.
        out += RowTimeText(row.Modified());
    }
    out += '\n';
}

}  // namespace kelvane
