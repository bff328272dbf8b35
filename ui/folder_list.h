// The folder list of the folder chooser: the root, the chain of folders down to the open
// folder, and the open folder's subfolders, each level indented below the one above.
#pragma once

#include <QTreeWidget>
#include <string>
#include <vector>

namespace kelvane {

class DirectoryListBox : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    // Shows the folder `openPath` (an absolute clean path) with the chain above it and the
    // names in `subfolders` (bytes, already sorted) below it, and highlights the open folder.
    void ShowFolder(const std::string& openPath, const std::vector<std::string>& subfolders);

    // The path of the highlighted entry, or the empty text when none is.
    std::string HighlightedPath() const;
    // The item of `path`, or nullptr when the list does not show it.
    QTreeWidgetItem* ItemOf(const std::string& path) const;

    // The path an item stands for.
    static std::string PathOf(const QTreeWidgetItem* item);

  protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

  signals:
    // A double-click asks for a folder to be opened; a single click only highlights it.
    void OpenRequested(const std::string& path);
};

}  // namespace kelvane
