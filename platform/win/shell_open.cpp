#include "platform/shell_open.h"

#include "platform/win/wide_path.h"
// After windows.h.
#include <shellapi.h>

namespace kelvane {

bool ShellExecuteOpener::Open(const std::string& path) {
    const std::wstring wide = win::Widen(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;  // values up to 32 are error codes
}

}  // namespace kelvane
