#include "platform/shell_open.h"

#include <gio/gio.h>

namespace kelvane {

bool GioShellOpener::Open(const std::string& path) {
    // The URI is built from the bytes, percent-escaping what is not plain ASCII, so no
    // conversion of the name to text ever takes place.
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    g_free(uri);
    g_object_unref(file);
    return launched != FALSE;
}

}  // namespace kelvane
