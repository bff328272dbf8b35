// Opening a listed entry with the desktop's default application.
#pragma once

#include <string>

namespace kelvane {

// Thread: main thread.
class ShellOpener {
  public:
    virtual ~ShellOpener() = default;
    // Opens the file or folder at `path` (the path's own bytes, any encoding) in the
    // application the desktop associates with it; a folder opens in the file manager.
    // Returns whether an application was launched. Callers ignore failures, as the shell
    // shows its own messages where it has any.
    virtual bool Open(const std::string& path) = 0;
};

#ifdef _WIN32
// Windows: ShellExecuteW with the verb "open" on the path (UTF-8, '/' or '\\' between names).
class ShellExecuteOpener final : public ShellOpener {
  public:
    bool Open(const std::string& path) override;
};
using SystemShellOpener = ShellExecuteOpener;
#else
// The desktop's default application through GIO (g_app_info_launch_default_for_uri on the
// file URI of the path's bytes, so names that are not UTF-8 still open).
class GioShellOpener final : public ShellOpener {
  public:
    bool Open(const std::string& path) override;
};
using SystemShellOpener = GioShellOpener;
#endif

}  // namespace kelvane
