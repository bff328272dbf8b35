// The search-location dialog: a folder chooser with the mounted volumes, the folder list and
// the files of the open folder. It keeps its open folder between uses, and the process's
// current directory follows every folder it opens.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace kelvane {

class DirectoryListBox;

class TDirSelectDialog : public QDialog {
    Q_OBJECT
  public:
    // Opens the process's current directory at this moment.
    explicit TDirSelectDialog(QWidget* parent = nullptr);

    void SetTitle(const QString& title) { setWindowTitle(title); }
    // Writes `directory` into DirectoryLabel, then opens it (making it the current
    // directory). Returns false with `error` set when it cannot be opened (it no longer
    // exists, is not a folder or may not be entered): the dialog must then not be shown, and
    // the open folder stays as it was. An empty text leaves the open folder where it is. A
    // relative text is taken from the current directory.
    bool SetDirectory(const std::string& directory, QString& error);
    // The folder open in the list: no trailing '/', except the root "/" itself; the empty
    // text when no folder is open. A highlighted folder that was not opened is not returned.
    std::string GetDirectory() const { return directory_; }

    // Re-reads the volumes, the folder list and the files and announces the open folder
    // again, so the dialog shows the disk as it is now. Runs on every showing.
    void ListUpDate();

    // The controls, for tests and screenshots.
    QLabel* DirectoryLabel() const { return directoryLabel_; }
    QComboBox* DriveComboBox() const { return driveComboBox_; }
    DirectoryListBox* DirectoryList() const { return directoryListBox_; }
    QListWidget* FileListBox() const { return fileListBox_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

    static constexpr int ClientWidth = 447;
    static constexpr int ClientHeight = 242;
    // The designed (and least) size; the dialog may be made larger.
    static constexpr int LabelWidth = 329;

  signals:
    // The open folder changed (after the lists and the label were brought up to date).
    void DirectoryChanged(const std::string& directory);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Enters `path` (absolute and clean): the current directory moves there and the lists
    // follow. On failure nothing changes and `error` holds the text to show.
    bool OpenFolder(const std::string& path, QString& error);
    // Opens a folder the user chose in the dialog; a failure is shown in an error box and the
    // dialog stays open on the folder it had.
    void OpenFromDialog(const std::string& path);
    void ShowOpenFolder();
    void ShowVolumes();
    void SelectVolumeOf(const std::string& path);
    void SetLabelText(const QString& text);
    // The change event of the folder list: the full path becomes the label's tooltip.
    void DirectoryListBoxChange();

    std::string directory_;
    std::vector<std::string> volumeRoots_;
    QString labelText_;  // the label's whole text, elided to its width when shown
    QFrame* bevel_ = nullptr;
    QLabel* directoryLabel_ = nullptr;
    QComboBox* driveComboBox_ = nullptr;
    DirectoryListBox* directoryListBox_ = nullptr;
    QListWidget* fileListBox_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};

}  // namespace kelvane
