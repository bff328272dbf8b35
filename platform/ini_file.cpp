#include "platform/ini_file.h"

#include <cerrno>
#include <climits>

#include "platform/atomic_file.h"
#include "platform/files.h"

namespace kelvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The length of the line end that closes `line`: "\r\n", "\n" or a lone "\r" (a file
// written with classic Mac line ends); 0 for a last line without one.
std::size_t LineEndSize(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") {
        return 2;
    }
    return !line.empty() && (line.back() == '\n' || line.back() == '\r') ? 1 : 0;
}

// A line without its line end.
std::string_view Content(std::string_view line) {
    return line.substr(0, line.size() - LineEndSize(line));
}

bool HasLineEnd(std::string_view line) {
    return LineEndSize(line) != 0;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;      // the section name or the key, blanks trimmed
    std::size_t equals = 0;     // for a key: the position of its '=' in the line
    std::string_view rawValue;  // for a key: everything after the '=' up to a NUL byte
};

ParsedLine Parse(std::string_view line, bool first) {
    ParsedLine parsed;
    std::string_view text = Content(line);
    std::size_t skipped = 0;
    if (first && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        skipped = kByteOrderMark.size();
        text.remove_prefix(skipped);
    }
    const std::string_view lead = Trim(text);
    if (lead.empty() || lead.front() == ';' || lead.front() == '#') {
        return parsed;
    }
    if (lead.front() == '[') {
        const std::size_t close = lead.find(']');
        if (close != std::string_view::npos) {
            parsed.kind = LineKind::Section;
            parsed.name = Trim(lead.substr(1, close - 1));
            return parsed;
        }
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return parsed;
    }
    const std::string_view key = Trim(text.substr(0, equals));
    if (key.empty()) {
        return parsed;
    }
    parsed.kind = LineKind::Key;
    parsed.name = key;
    parsed.equals = skipped + equals;
    // A value ends at its first NUL byte, as a C string does: no byte after it can reach a
    // path, where it would name another file than the one the value names.
    const std::string_view raw = text.substr(equals + 1);
    parsed.rawValue = raw.substr(0, raw.find('\0'));
    return parsed;
}

std::string_view Unquote(std::string_view value) {
    value = Trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// The form of a value in the file that Unquote turns back into `value`.
std::string Quote(std::string_view value) {
    const bool blankEdge = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    std::string out;
    if (blankEdge || quoted) {
        out.push_back('"');
        out.append(value);
        out.push_back('"');
    } else {
        out.assign(value);
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<int> ParseIniInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Gathered as a magnitude in a wider type; INT_MIN's magnitude is one above INT_MAX.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

IniFile::IniFile(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            end += 2;
        } else {
            end += 1;
        }
        lines_.emplace_back(text.substr(start, end - start));
        start = end;
    }
}

bool IniFile::Load(const std::string& path, int& error) {
    lines_.clear();
    std::string text;
    switch (ReadWholeFile(path, text, error)) {
        case ReadOutcome::Complete:
            *this = IniFile(text);
            return true;
        case ReadOutcome::NotOpened:
            if (error == ENOENT) {
                error = 0;
                return true;  // not made yet: the first save makes it
            }
            return false;
        case ReadOutcome::FailedPart:
            return false;
    }
    return false;
}

bool IniFile::Save(const std::string& path, int& error) const {
    return ReplaceFile(path, Text(), error);
}

std::string IniFile::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        text.append(line);
    }
    return text;
}

std::size_t IniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine parsed = Parse(lines_[i], i == 0);
        if (parsed.kind == LineKind::Section && SameName(parsed.name, section)) {
            return i;
        }
    }
    return lines_.size();
}

std::size_t IniFile::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && Parse(lines_[i], false).kind != LineKind::Section) {
        ++i;
    }
    return i;
}

std::size_t IniFile::FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const ParsedLine parsed = Parse(lines_[i], false);
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            return i;
        }
    }
    return lines_.size();
}

// New lines follow the file's own line ends (those of its first line that has one), so a
// CR LF or CR-only file keeps its style throughout.
std::string IniFile::NewLine() const {
    for (const auto& line : lines_) {
        if (const std::size_t size = LineEndSize(line); size != 0) {
            return line.substr(line.size() - size);
        }
    }
    return "\n";
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    const std::size_t header = FindSection(section);
    if (header == lines_.size()) {
        return std::nullopt;
    }
    const std::size_t at = FindKey(header, key);
    if (at == lines_.size()) {
        return std::nullopt;
    }
    return std::string(Unquote(Parse(lines_[at], false).rawValue));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& fallback) const {
    auto value = Value(section, key);
    return value ? *value : fallback;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    const auto value = Value(section, key);
    if (!value) {
        return fallback;
    }
    return ParseIniInteger(*value).value_or(fallback);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    const std::string newLine = NewLine();
    std::size_t header = FindSection(section);
    if (header == lines_.size()) {
        if (!lines_.empty() && !HasLineEnd(lines_.back())) {
            lines_.back().append(newLine);
        }
        std::string line = "[";
        line.append(section);
        line.append("]");
        line.append(newLine);
        lines_.push_back(std::move(line));
        header = lines_.size() - 1;
    }

    const std::size_t at = FindKey(header, key);
    if (at != lines_.size()) {
        std::string& line = lines_[at];
        const ParsedLine parsed = Parse(line, at == 0);
        const std::string_view raw = parsed.rawValue;
        std::size_t keep = parsed.equals + 1;  // the key, its '=' and the blanks after it
        while (keep < line.size() && keep - parsed.equals - 1 < raw.size() && IsBlank(line[keep])) {
            ++keep;
        }
        // The old value goes up to the line end, with whatever stood after a NUL byte in it.
        const std::string end(line, Content(line).size());
        line = line.substr(0, keep) + Quote(value) + end;
        return true;
    }

    // After the section's last line that is not blank, so that blank lines between sections
    // stay between them.
    std::size_t insert = SectionEnd(header);
    while (insert > header + 1 && Trim(Content(lines_[insert - 1])).empty()) {
        --insert;
    }
    if (!HasLineEnd(lines_[insert - 1])) {
        lines_[insert - 1].append(newLine);
    }
    std::string line(key);
    line.append("=");
    line.append(Quote(value));
    line.append(newLine);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
    return true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

}  // namespace kelvane
