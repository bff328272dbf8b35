#include "ui/dir_select.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "platform/current_directory.h"
#include "platform/directory.h"
#include "platform/folder_listing.h"
#include "ui/dialog_geometry.h"
#include "ui/folder_list.h"
#include "ui/shown_text.h"

namespace kelvane {

namespace {

// Names as the user reads them: dot names (hidden on this desktop) left out, the rest in
// alphabetical order without regard to letter case.
std::vector<std::string> VisibleSorted(std::vector<std::string> names) {
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) {
        if (!name.empty() && name[0] != '.') {
            keyed.emplace_back(Shown(name), std::move(name));
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int order = QString::compare(a.first, b.first, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) {
        sorted.push_back(std::move(entry.second));
    }
    return sorted;
}

// Whether `path` lies on the volume mounted at `root` (both absolute and clean).
bool IsBelow(const std::string& path, const std::string& root) {
    if (root == "/") {
        return true;
    }
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

TDirSelectDialog::TDirSelectDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("ディレクトリを指定して下さい"));
    UseDesignedFont(this);
    // The designed size is the least: the dialog may grow, and the lists with it, so a deep
    // folder's chain can be read.
    setMinimumSize(ClientWidth, ClientHeight);
    resize(ClientWidth, ClientHeight);
    setSizeGripEnabled(true);
    const int line = QFontMetrics(font()).height();

    // Created in the tab order: OK, Cancel, the volumes, the folders, the files.
    okBtn_ = new QPushButton(QStringLiteral("OK"), this);
    okBtn_->setObjectName(QStringLiteral("OKBtn"));
    okBtn_->setGeometry(364, 8, 75, 25);
    okBtn_->setDefault(true);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);

    cancelBtn_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(364, 38, 75, 25);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

    bevel_ = new QFrame(this);
    QFrame* bevel = bevel_;
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 8, 345, 225);
    bevel->lower();

    directoryLabel_ = new QLabel(this);
    directoryLabel_->setObjectName(QStringLiteral("DirectoryLabel"));
    directoryLabel_->setGeometry(16, 16, LabelWidth, std::max(12, line));

    driveComboBox_ = new QComboBox(this);
    driveComboBox_->setObjectName(QStringLiteral("DriveComboBox"));
    driveComboBox_->setGeometry(16, 40, 161, std::min(22, std::max(18, line + 4)));
    connect(driveComboBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(volumeRoots_.size())) {
            OpenFromDialog(volumeRoots_[static_cast<std::size_t>(index)]);
        }
    });

    directoryListBox_ = new DirectoryListBox(this);
    directoryListBox_->setObjectName(QStringLiteral("DirectoryListBox"));
    directoryListBox_->setGeometry(16, 64, 161, 161);
    connect(directoryListBox_, &DirectoryListBox::OpenRequested, this,
            [this](const std::string& path) { OpenFromDialog(path); });

    fileListBox_ = new QListWidget(this);
    fileListBox_->setObjectName(QStringLiteral("FileListBox"));
    fileListBox_->setGeometry(184, 40, 161, 185);
    fileListBox_->setSelectionMode(QAbstractItemView::SingleSelection);

    setTabOrder(okBtn_, cancelBtn_);
    setTabOrder(cancelBtn_, driveComboBox_);
    setTabOrder(driveComboBox_, directoryListBox_);
    setTabOrder(directoryListBox_, fileListBox_);

    directory_ = CurrentDirectory();
    ShowVolumes();
    ShowOpenFolder();
}

bool TDirSelectDialog::SetDirectory(const std::string& directory, QString& error) {
    SetLabelText(Shown(directory));
    if (directory.empty()) {
        return true;
    }
    // The folder is entered even when it is the one already open: it may have vanished since
    // the last use, and then the caller must hear so rather than get it back from OK.
    std::string base = CurrentDirectory();
    if (base.empty()) {
        base = directory_;  // the current directory was removed: take the open folder's place
    }
    return OpenFolder(LexicalPath(base, directory), error);
}

bool TDirSelectDialog::OpenFolder(const std::string& path, QString& error) {
    int code = 0;
    if (!ChangeCurrentDirectory(path, code)) {
        error = Shown(path) + QStringLiteral(": ") + QString::fromLocal8Bit(ErrorText(code));
        return false;
    }
    directory_ = path;
    SelectVolumeOf(directory_);
    ShowOpenFolder();
    return true;
}

void TDirSelectDialog::OpenFromDialog(const std::string& path) {
    QString error;
    if (!OpenFolder(path, error)) {
        SelectVolumeOf(directory_);
        QMessageBox::critical(this, QStringLiteral("KELVANE"), error);
    }
}

void TDirSelectDialog::ShowOpenFolder() {
    FolderListing listing;
    int error = 0;
    if (!directory_.empty()) {
        ListFolder(directory_, listing, error);
    }
    directoryListBox_->ShowFolder(directory_, VisibleSorted(std::move(listing.folders)));

    fileListBox_->clear();
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const auto& name : VisibleSorted(std::move(listing.files))) {
        fileListBox_->addItem(new QListWidgetItem(fileIcon, Shown(name)));
    }
    SetLabelText(Shown(directory_));
    DirectoryListBoxChange();
    emit DirectoryChanged(directory_);
}

void TDirSelectDialog::ShowVolumes() {
    const QSignalBlocker blocker(driveComboBox_);
    driveComboBox_->clear();
    volumeRoots_.clear();
    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) {
            continue;
        }
        // A mount point is a name the system gave us as text; encodeName gives its bytes back.
        const std::string root = QFile::encodeName(volume.rootPath()).toStdString();
        if (std::find(volumeRoots_.begin(), volumeRoots_.end(), root) != volumeRoots_.end()) {
            continue;
        }
        QString text = volume.rootPath();
        if (!volume.name().isEmpty()) {
            text += QStringLiteral(" [") + volume.name() + QLatin1Char(']');
        }
        volumeRoots_.push_back(root);
        driveComboBox_->addItem(driveIcon, text);
    }
    // The root is always mounted, even where the mount table does not show it (some
    // containers): every folder lies on a volume of the box.
    if (std::find(volumeRoots_.begin(), volumeRoots_.end(), "/") == volumeRoots_.end()) {
        volumeRoots_.insert(volumeRoots_.begin(), "/");
        driveComboBox_->insertItem(0, driveIcon, QStringLiteral("/"));
    }
    SelectVolumeOf(directory_);
}

void TDirSelectDialog::SelectVolumeOf(const std::string& path) {
    // The volume is the one with the longest mount point above the path.
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumeRoots_.size(); ++i) {
        const std::string& root = volumeRoots_[i];
        if (IsBelow(path, root) && (best < 0 || root.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    const QSignalBlocker blocker(driveComboBox_);
    driveComboBox_->setCurrentIndex(best);
}

void TDirSelectDialog::SetLabelText(const QString& text) {
    labelText_ = text;
    directoryLabel_->setText(
        ElidedToFit(directoryLabel_->fontMetrics(), text, directoryLabel_->width()));
}

void TDirSelectDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The designed places, with the growth beyond the designed size: the buttons keep to the
    // right edge, the frame and the label take the extra width, the two lists share it and
    // take the extra height.
    const int dx = std::max(0, width() - ClientWidth);
    const int dy = std::max(0, height() - ClientHeight);
    okBtn_->move(364 + dx, 8);
    cancelBtn_->move(364 + dx, 38);
    bevel_->resize(345 + dx, 225 + dy);
    directoryLabel_->resize(LabelWidth + dx, directoryLabel_->height());
    const int left = dx / 2;
    directoryListBox_->resize(161 + left, 161 + dy);
    fileListBox_->setGeometry(184 + left, 40, 161 + dx - left, 185 + dy);
    SetLabelText(labelText_);
}

void TDirSelectDialog::DirectoryListBoxChange() {
    directoryLabel_->setToolTip(Shown(directory_));
}

void TDirSelectDialog::ListUpDate() {
    ShowVolumes();
    ShowOpenFolder();
}

void TDirSelectDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        ListUpDate();
        CentreOnScreen(this);
    }
    QDialog::showEvent(event);
}

}  // namespace kelvane
