#include "ui/folder_list.h"

#include <QHeaderView>
#include <QStyle>

#include "platform/directory.h"
#include "ui/shown_text.h"

namespace kelvane {

namespace {

constexpr int PathRole = Qt::UserRole;

QTreeWidgetItem* MakeItem(const std::string& path, const QString& text, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(QStringList(text));
    item->setIcon(0, icon);
    item->setData(0, PathRole, QByteArray::fromStdString(path));
    item->setToolTip(0, Shown(path));
    return item;
}

}  // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    // The levels are fixed by the open folder: the user opens folders, never folds them.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(10);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // A deep chain is indented past the list's width: the column takes its contents' width
    // and the list scrolls sideways.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { emit OpenRequested(PathOf(item)); });
}

void DirectoryListBox::ShowFolder(const std::string& openPath,
                                  const std::vector<std::string>& subfolders) {
    clear();
    if (openPath.empty()) {
        return;
    }
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain: "/", then each segment of the open path.
    auto* root = MakeItem("/", QStringLiteral("/"), openIcon);
    addTopLevelItem(root);
    QTreeWidgetItem* open = root;
    std::size_t pos = 1;
    while (pos < openPath.size()) {
        std::size_t slash = openPath.find('/', pos);
        if (slash == std::string::npos) {
            slash = openPath.size();
        }
        const std::string name = openPath.substr(pos, slash - pos);
        auto* item = MakeItem(openPath.substr(0, slash), Shown(name), openIcon);
        open->addChild(item);
        open = item;
        pos = slash + 1;
    }
    for (const auto& name : subfolders) {
        open->addChild(MakeItem(JoinPath(openPath, name), Shown(name), closedIcon));
    }
    expandAll();
    setCurrentItem(open);
    // Show as much of the chain as fits together with the subfolders, and always the open
    // folder itself.
    if (open->childCount() > 0) {
        scrollToItem(open->child(open->childCount() - 1), QAbstractItemView::EnsureVisible);
    }
    scrollToItem(open, QAbstractItemView::EnsureVisible);
}

void DirectoryListBox::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
    // No fold marks: the levels are fixed, only the indentation shows them.
}

std::string DirectoryListBox::HighlightedPath() const {
    const QTreeWidgetItem* item = currentItem();
    return item != nullptr ? PathOf(item) : std::string();
}

QTreeWidgetItem* DirectoryListBox::ItemOf(const std::string& path) const {
    std::vector<QTreeWidgetItem*> pending{invisibleRootItem()};
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        if (item != invisibleRootItem() && PathOf(item) == path) {
            return item;
        }
        for (int i = 0; i < item->childCount(); ++i) {
            pending.push_back(item->child(i));
        }
    }
    return nullptr;
}

std::string DirectoryListBox::PathOf(const QTreeWidgetItem* item) {
    return item->data(0, PathRole).toByteArray().toStdString();
}

}  // namespace kelvane
