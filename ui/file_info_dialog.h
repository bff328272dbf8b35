// The file information dialog ("ﾌｧｲﾙの情報"): name, folder, size, short name, times and
// attributes of one listed entry, read afresh from the file system each time it is shown.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/file_info.h"

class QCheckBox;
class QFontMetrics;
class QLabel;
class QLocale;
class QPushButton;

namespace kelvane {

// The size text: the size as a signed decimal number without grouping, a blank and "ﾊﾞｲﾄ".
QString FileSizeText(std::int64_t size);

// A time stamp in the locale's words: the short date, then, unless the local time of day is
// exactly midnight (fractions of a second not counted), a blank and the long time.
QString FileTimeText(const FileTime& time, const QLocale& locale);

// `text` in at most two lines of `width` pixels: the first holds as much of the start as fits
// (broken after a '/' where one is near its end), the second the rest, elided in the middle
// when it is too long, so both the start and the end stay readable. One line when it fits.
QString TwoLineText(const QString& text, const QFontMetrics& metrics, int width);

// The folder and the entry's own name of a row path (bytes, split at the last '/'). The
// folder has no trailing '/', except the root "/" itself, for entries directly in it.
struct InfoPathParts {
    std::string folder;
    std::string name;
};
InfoPathParts SplitInfoPath(const std::string& path);

class TFileInfoDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TFileInfoDialog(QWidget* parent = nullptr);

    // The entry to describe (a row path, as CandidatePath gives it); read when shown.
    void SetInfoPath(const std::string& path) { infoPath_ = path; }
    const std::string& InfoPath() const { return infoPath_; }

    // Fills every control from the file system. When the entry cannot be examined (it was
    // deleted after it was listed) nothing changes: the previous showing's contents stay.
    // Returns whether the controls were filled. Runs on every showing, before the dialog
    // becomes visible.
    bool FormShow();

    // The controls, for tests and screenshots.
    QLabel* FileName() const { return fileName_; }
    QLabel* Directory() const { return directory_; }
    QLabel* FileSize() const { return fileSize_; }
    QLabel* ShortName() const { return shortName_; }
    QLabel* CreateDate() const { return createDate_; }
    QLabel* UpdateDate() const { return updateDate_; }
    QCheckBox* ReadOnlyCB() const { return readOnlyCB_; }
    QCheckBox* ArchiveCB() const { return archiveCB_; }
    QCheckBox* HiddenCB() const { return hiddenCB_; }
    QCheckBox* SystemCB() const { return systemCB_; }
    QCheckBox* CompressedCB() const { return compressedCB_; }
    QPushButton* OKBtn() const { return okBtn_; }

    static constexpr int ClientWidth = 347;
    static constexpr int ClientHeight = 323;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* AddLabel(const QString& text, int left, int top, int width, int height);
    QCheckBox* AddCheckBox(const QString& text, int left, int top);

    std::string infoPath_;
    QLabel* fileName_ = nullptr;
    QLabel* directory_ = nullptr;
    QLabel* fileSize_ = nullptr;
    QLabel* shortName_ = nullptr;
    QLabel* createDate_ = nullptr;
    QLabel* updateDate_ = nullptr;
    QCheckBox* readOnlyCB_ = nullptr;
    QCheckBox* archiveCB_ = nullptr;
    QCheckBox* hiddenCB_ = nullptr;
    QCheckBox* systemCB_ = nullptr;
    QCheckBox* compressedCB_ = nullptr;
    QPushButton* okBtn_ = nullptr;
};

}  // namespace kelvane
