#include "storage/rule_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/files.h"

namespace kelvane {

namespace {

// The white space of a word: bytes of 0x80 and above are never white space, so a multi-byte
// character always stays whole.
bool IsWordSpace(char c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

std::string_view FirstWord(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsWordSpace(text[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < text.size() && !IsWordSpace(text[end])) {
        ++end;
    }
    return text.substr(begin, end - begin);
}

bool SameAsciiWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The tag of a line normalised already, and in `value` its rule (a view into `line`).
RuleTag ParseNormalizedLine(std::string_view line, std::string_view& value) {
    const std::size_t open = line.find('<');
    if (open == std::string_view::npos) {
        return RuleTag::None;
    }
    const std::size_t close = line.find('>', open + 1);
    if (close == std::string_view::npos) {
        return RuleTag::None;
    }
    const std::string_view tag = FirstWord(line.substr(open + 1, close - open - 1));
    const RuleTag parsed = SameAsciiWord(tag, "NODEL")  ? RuleTag::Nodel
                           : SameAsciiWord(tag, "XDEL") ? RuleTag::Xdel
                                                        : RuleTag::None;
    if (parsed != RuleTag::None) {
        value = FirstWord(line.substr(line.find('>') + 1));
    }
    return parsed;
}

// Splits the bytes of a rule file into lines as text mode reads them, across chunks that may
// end anywhere, and adds the rule of each line to its list.
class RuleFileReader {
  public:
    RuleFileReader(RuleList& nodel, RuleList& xdel) : nodel_(nodel), xdel_(xdel) {}

    // Takes the next bytes; returns false once a 0x1A has ended the file.
    bool Feed(std::string_view bytes) {
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while (at < end) {
            const char* stop = at;
            while (stop < end && *stop != '\n' && *stop != '\r' && *stop != '\x1A') {
                ++stop;
            }
            line_.append(at, stop);
            if (stop == end) {
                break;
            }
            if (*stop == '\x1A') {
                return false;
            }
            if (*stop == '\n') {
                AddLine();
            }
            at = stop + 1;
        }
        return true;
    }

    // The end of the file: a last line without a line end still counts.
    void Finish() {
        if (!line_.empty()) {
            AddLine();
        }
    }

    bool nodelAdded = false;
    bool xdelAdded = false;

  private:
    void AddLine() {
        // A NUL byte ends the line's text, as it ends every string in the program; no name
        // can hold one, so nothing a rule could match is lost.
        const std::size_t nul = line_.find('\0');
        if (nul != std::string::npos) {
            line_.resize(nul);
        }
        NormalizeRule(line_);
        std::string_view value;
        const RuleTag tag = ParseNormalizedLine(line_, value);
        switch (tag) {
            case RuleTag::Nodel:
                nodel_.emplace_back(value);
                nodelAdded = true;
                break;
            case RuleTag::Xdel:
                xdel_.emplace_back(value);
                xdelAdded = true;
                break;
            case RuleTag::None:
                break;
        }
        line_.clear();  // its buffer serves the next line
    }

    RuleList& nodel_;
    RuleList& xdel_;
    std::string line_;
};

}  // namespace

RuleLine ParseRuleLine(std::string line) {
    NormalizeRule(line);
    RuleLine parsed;
    std::string_view value;
    parsed.tag = ParseNormalizedLine(line, value);
    parsed.value = std::string(value);
    return parsed;
}

RuleFileLoad LoadRuleFile(const std::string& path, RuleList& nodel, RuleList& xdel,
                          bool loadingRules, const FileReadCalls& calls) {
    RuleFileReader reader(nodel, xdel);
    RuleFileLoad load;
    const ReadOutcome outcome = ReadFileChunks(
        path, [&reader](std::string_view bytes) { return reader.Feed(bytes); }, load.error, calls);
    switch (outcome) {
        case ReadOutcome::Complete:
            reader.Finish();
            break;
        case ReadOutcome::NotOpened:
            load.outcome = load.error == ENOENT ? RuleFileRead::Missing : RuleFileRead::Incomplete;
            break;
        case ReadOutcome::FailedPart:
            // The line in hand may be cut: only whole lines count.
            load.outcome = RuleFileRead::Incomplete;
            break;
    }
    // The lists keep themselves sorted as each rule comes in. The sort is stable and each new
    // rule comes last, so one sort at the end gives the very order of one sort per rule.
    if (reader.nodelAdded) {
        SortRuleList(nodel, loadingRules);
    }
    if (reader.xdelAdded) {
        SortRuleList(xdel, loadingRules);
    }
    return load;
}

RuleFileLoad LoadStartupRules(const std::string& path, RuleList& nodel, RuleList& xdel) {
    // Loading appends without ordering; the lists are tidied and sorted once afterwards.
    const RuleFileLoad load = LoadRuleFile(path, nodel, xdel, /*loadingRules=*/true);
    TidyRuleList(nodel);
    TidyRuleList(xdel);
    SortRuleList(nodel);
    SortRuleList(xdel);
    return load;
}

void RuleFileGuard::Loaded(const std::string& path, const RuleFileLoad& load) {
    std::erase(unread_, path);
    if (load.outcome == RuleFileRead::Incomplete) {
        unread_.push_back(path);
    }
}

bool RuleFileGuard::MayReplace(const std::string& path) const {
    return std::find(unread_.begin(), unread_.end(), path) == unread_.end();
}

std::string RuleFileText(const RuleList& nodel, const RuleList& xdel) {
    std::string text;
    auto write = [&text](const RuleList& rules, std::string_view tag) {
        for (const auto& rule : rules) {
            if (rule.empty()) {
                continue;
            }
            text.append(tag);
            text.append(rule);
            text.push_back('\n');
        }
    };
    write(nodel, "<NODEL> ");
    write(xdel, "<XDEL> ");
    return text;
}

bool SaveRuleFile(const std::string& path, const RuleList& nodel, const RuleList& xdel) {
    int error = 0;
    return ReplaceFile(path, RuleFileText(nodel, xdel), error);
}

std::string RuleFileWriteError(const std::string& path) {
    std::string message = "ファイル";
    message.append(path);
    message.append("に書き込めません");
    return message;
}

std::string FileReadError(const std::string& path) {
    std::string message = "ファイル";
    message.append(path);
    message.append("を読み込めません");
    return message;
}

}  // namespace kelvane
