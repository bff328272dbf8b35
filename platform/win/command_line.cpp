/*
 * Takes the program's arguments and full paths from Windows' wide-character calls and returns them
 * as narrow strings.
 */
#include "platform/command_line.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win/wide_path.h"
// After windows.h.
#include <shellapi.h>

namespace kelvane {

std::vector<std::string> CommandLineArguments(int /*argc*/, char** /*argv*/) {
    // Binary mode stops the runtime from writing each "\n" as "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Index 0 is the program name; a failed split gives null and so an empty list.
    for (int i = 1; i < count && wide != nullptr; ++i) {
        args.push_back(win::NarrowText(wide[i]));
    }
    LocalFree(wide);
    return args;
}

std::string SystemFullPath(const std::string& path) {
    const std::wstring wide = win::Widen(path);
    // This size counts the ending null, the later length does not, so length >= size means the
    // result no longer fits.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return {};
    }
    full.resize(length);
    // "C:\a\" names the folder "C:\a"; only a drive's root keeps its separator.
    while (full.size() > 3 && full.back() == L'\\') {
        full.pop_back();
    }
    return win::Narrow(full);
}

}  // namespace kelvane
