// A small INI file reader and writer that changes only the lines of the keys it writes.
//
// The file is held as its lines, byte for byte, so that every other section, key, comment,
// blank line and line end is written back exactly as it was read. A line ends at LF, CR LF
// or a lone CR; lines the writer adds take the file's own line end.
//
// The layout read: "[name]" starts a section (blanks around the name are ignored); a line
// "key=value" sets a key of the section above it; a line starting with ';' or '#' is a
// comment; anything else is kept and ignored. Section names and keys are compared without
// regard to ASCII letter case, and the first section or key of a name wins, as with the
// profile functions of the program's first platform. A UTF-8 byte-order mark before the
// first line is kept and skipped.
//
// Values: blanks (space, tab) around a value are not part of it, so a hand-written
// "width = 800" reads as "800". A value that begins or ends with a blank, or that is
// enclosed in double quotes itself, is written enclosed in double quotes, and one pair of
// enclosing quotes is removed on reading, so that every value written reads back byte for
// byte. Only CR and LF cannot be held by a line. A value read ends at its first NUL byte,
// as a C string does, so that no NUL ever reaches a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

class IniFile {
  public:
    IniFile() = default;
    // The file whose bytes are `text`.
    explicit IniFile(std::string_view text);

    // Reads the file at `path`. A file that does not exist reads as an empty file and gives
    // true. Any other failure (no access, a folder, FIFO or device in its place, a failed
    // read) gives false with `error` set (see ReadFileChunks) and leaves this object empty,
    // so that a save cannot overwrite a file whose other contents were never seen.
    bool Load(const std::string& path, int& error);

    // Replaces the file at `path` with Text() (see ReplaceFile: the old file stays whole on
    // any failure). Returns false with `error` set when it cannot be written.
    bool Save(const std::string& path, int& error) const;

    // The bytes of the file as they stand.
    std::string Text() const;

    // The value of `key` in `section`, or nothing when the section or key is missing. A key
    // with nothing after its '=' gives an empty value.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& fallback) const;
    // The value read as ParseIniInteger does; `fallback` when the key is missing or its value
    // is not a valid integer.
    int ReadInteger(std::string_view section, std::string_view key, int fallback) const;

    // Sets `key` of `section`: an existing key's line gets the new value in place (the key's
    // own spelling and the blanks around its '=' stay); a missing key is added after the last
    // line of its section, a missing section at the end of the file. Returns false and
    // changes nothing when the value holds a CR or LF byte, which no line can hold.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the value in decimal, with a minus sign when negative.
    void WriteInteger(std::string_view section, std::string_view key, int value);

  private:
    std::size_t FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;
    std::size_t FindKey(std::size_t header, std::string_view key) const;
    std::string NewLine() const;

    std::vector<std::string> lines_;  // each with its own line end; the last may have none
};

// An integer as the settings file holds it: an optional '+' or '-', then decimal digits, or
// hexadecimal digits after "0x", "0X" or "$" (so "-0x10" is -16). Nothing else may stand in
// the text, not even blanks, and the value must fit an int. Gives nothing otherwise: "",
// "12abc", "0x", "$", "-", "1 2", "2147483648", "0x80000000".
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace kelvane
