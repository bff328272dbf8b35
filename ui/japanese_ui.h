// What makes the program speak and draw Japanese whatever the user's locale: a Japanese font
// family for its texts and Qt's own Japanese translation for the standard buttons and dialogs.
#pragma once

#include <QString>

class QCoreApplication;

namespace kelvane {

// The first installed family of the Japanese families the program knows, or an empty text.
QString InstalledJapaneseFamily();

// Makes that family the application's font family (the point size stays), so Japanese texts
// never fall back to a Chinese or Korean form with other widths, and the laid-out sizes fit.
// Returns the family, or an empty text when none is installed (then nothing changes).
// Thread: main thread, after the application is created.
QString UseJapaneseFont();

// Installs Qt's Japanese translation (qtbase_ja) into `app`. Returns whether it was found.
// Thread: main thread.
bool LoadQtJapanese(QCoreApplication& app);

}  // namespace kelvane
