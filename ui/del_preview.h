// 削除の確認: the plan of the Delete command for the rows as they stand, before anything moves.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/del_preview.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace kelvane {

// Why a ticked row stays, as the preview and the result list both say it: "残す: " and the plan
// path of what spares it (PreviewSpared::sparedBy).
QString SparedReasonText(std::string_view sparedBy);

// The targets, in the order they would move: 順番, 種類, サイズ, 移す先, パス. Main thread.
class PreviewTargetModel final : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetTargets(std::vector<PreviewTarget> targets);
    const std::vector<PreviewTarget>& Targets() const { return targets_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<PreviewTarget> targets_;
};

// The ticked rows that stay: パス, 理由 ("残す: " and the row that spares it). Main thread.
class PreviewSparedModel final : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetSpared(std::vector<PreviewSpared> spared);
    const std::vector<PreviewSpared>& Spared() const { return spared_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<PreviewSpared> spared_;
};

// The dialog. It shows at once and computes the preview on a thread of its own (PlanRows, the
// run's planning, on a copy of the rows), then fills its lists; 削除する is enabled once the
// preview is there. The dialog is modal, so the rows cannot change between the preview and
// the run that 削除する starts.
// Thread: main thread; the computing thread only reads its copy and posts the result back.
class TDelPreview final : public QDialog {
    Q_OBJECT

  public:
    TDelPreview(std::vector<DeleteCandidate> rows, SearchRootIdentity root,
                TrashEnvironment environment, QWidget* parent = nullptr);
    ~TDelPreview() override;  // stops and waits for the computing thread

    // The preview's targets and spared rows, once Ready() (empty before).
    const std::vector<PreviewTarget>& Targets() const { return targets_->Targets(); }
    const std::vector<PreviewSpared>& Spared() const { return spared_->Spared(); }
    bool Ready() const { return ready_; }

  signals:
    // The preview is computed and shown.
    void PreviewShown();

  private:
    void Show(DeletionPreview preview);
    void CopyText();

    QLabel* summary_ = nullptr;
    QTreeView* targetsView_ = nullptr;
    QTreeView* sparedView_ = nullptr;
    PreviewTargetModel* targets_ = nullptr;
    PreviewSparedModel* spared_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* copy_ = nullptr;
    DeletionPreview preview_;  // its totals (the lists are handed to the models)
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace kelvane
