/*
 * Writes and reads the text of info files and proposes the names items take in a trash.
 * TrashInfoText puts a path through PercentEncodePath and TrashInfoPath takes it back through
 * PercentDecode, so a path comes back byte for byte whatever it holds. TrashNameCandidate works on
 * the name alone and looks in no folder, so finding out whether a candidate is free is left to the
 * caller, who raises `attempt` after a clash.
 */
#include "platform/trash_info.h"

#ifndef _WIN32
#include <sys/random.h>
#endif

#include <cstdint>
#include <cstdio>
#include <random>

namespace kelvane {

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int HexValue(char c) {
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

std::uint64_t RandomValue() {
#ifndef _WIN32
    std::uint64_t value = 0;
    // GRND_NONBLOCK makes the call fail instead of waiting for the kernel's pool to be ready; a
    // failure or a short count goes on to the generator below.
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
        return value;
    }
#endif
    // Without the kernel's source (very early at boot) a per-thread generator still gives
    // names that differ from try to try.
    thread_local std::mt19937_64 fallback{std::random_device{}()};
    return fallback();
}

// `text` cut to at most `size` bytes, never inside a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, std::size_t size) {
    if (text.size() <= size) {
        return text;
    }
    std::size_t end = size;
    // text[end] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut would
    // split a character, so `end` moves back to that character's lead byte. Bytes 61 C3 A9 with
    // size 2: A9 moves `end` to 1, C3 stops it, and 61 remains.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

std::string PercentEncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + path.size() / 4);
    for (const char byte : path) {
        // Where char is signed, a byte above 0x7F would be negative and index outside kHex.
        const auto c = static_cast<unsigned char>(byte);
        if (Unreserved(c)) {
            out.push_back(byte);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a '%' too near the end stays as it is. "%41"
        // gives 4 * 16 + 1 = 65, 'A'. Decoded bytes are not looked at again: "%2541" becomes
        // "%41".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string TrashInfoText(std::string_view path, std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char date[32] = {};
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=";
    text += PercentEncodePath(path);
    text += "\nDeletionDate=";
    text += date;
    text += '\n';
    return text;
}

std::optional<std::string> TrashInfoPath(std::string_view text) {
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Each group header switches the flag on or off, so a Path= in another group is passed
        // over; the first one in the right group wins.
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Trash Info]";
        } else if (inGroup && line.substr(0, 5) == "Path=") {
            return PercentDecode(line.substr(5));
        }
    }
    return std::nullopt;
}

std::string TrashNameCandidate(const std::string& name, int attempt) {
    if (attempt == 0 && name.size() <= kMaxTrashName) {
        return name;
    }
    // The extension stays last so that the desktop still knows the item's type; a name
    // that begins with its only dot has no extension.
    std::size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos || name.size() - dot > 32) {
        dot = name.size();
    }
    const std::string_view extension = std::string_view(name).substr(dot);
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%016llx", static_cast<unsigned long long>(RandomValue()));
    // 17 is the tag's length, '.' and 16 digits. The extension is at most 32 bytes with its dot,
    // so at least 245 - 32 - 17 = 196 bytes are left for the stem and the subtraction cannot wrap.
    const std::size_t room = kMaxTrashName - extension.size() - 17;
    std::string out(CutAtCharacter(std::string_view(name).substr(0, dot), room));
    out += tag;
    out += extension;
    return out;
}

}  // namespace kelvane
