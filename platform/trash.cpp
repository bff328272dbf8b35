#include "platform/trash.h"

#include <gio/gio.h>

namespace kelvane {

TrashResult GioTrash::MoveToTrash(const std::string& path) {
    TrashResult result;
    if (path.empty()) {
        result.error = "empty path";
        return result;
    }
    // g_file_new_for_path takes the name's own bytes, so a name that is not UTF-8 reaches the
    // trash unchanged; GIO percent-encodes it in the .trashinfo file.
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    result.ok = g_file_trash(file, nullptr, &error) != FALSE;
    if (!result.ok) {
        result.error = error != nullptr ? error->message : "the trash refused the item";
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(file);
    return result;
}

}  // namespace kelvane
