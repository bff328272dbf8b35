// The text the window shows for the program's own bytes: a row's name and folder, a rule, a
// reason, a message built by the engine or the storage.
// Thread: any (a pure conversion).
#pragma once

#include <QString>
#include <string_view>

namespace kelvane {

// `bytes` read as UTF-8, for display only: a name that is not UTF-8 shows replacement
// characters, while whoever holds the bytes keeps them for every file operation.
inline QString Shown(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace kelvane
