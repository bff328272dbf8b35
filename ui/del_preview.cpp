/*
 * Shows what a deletion would do before it is carried out. The dialog's constructor builds its
 * widgets and starts a worker thread that computes the plan. The finished plan is queued back to
 * the dialog's own thread, where Show fills the summary and hands the two row lists to flat,
 * read-only models. Until then the delete and copy buttons stay disabled. The destructor raises
 * the stop flag and joins the worker, which lets the worker use the dialog's members while it
 * runs.
 */
#include "ui/del_preview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/shown_text.h"

namespace kelvane {

namespace {

// Items and entries are counted apart: 2 items holding 5 entries give "2 個 (5 項目)、" and then the
// size. The size text goes in last, so nothing in it can be taken for a later place marker.
QString TotalText(const PreviewTotal& total) {
    return QStringLiteral("%1 個 (%2 項目)、%3")
        .arg(total.items)
        .arg(total.entries)
        .arg(Shown(BytesText(total.bytes)));
}

QString SummaryText(const DeletionPreview& p) {
    QString text = QStringLiteral("ごみ箱に移す項目: ") + TotalText(p.all);
    // The totals are stored from index 0 while the reasons are numbered from 1, so index 0 is the
    // reason with value 1 and index 2 the one with value 3. Reasons without items get no line.
    for (std::size_t i = 0; i < p.byReason.size(); ++i) {
        if (p.byReason[i].items != 0) {
            text += QStringLiteral("\n  ") +
                    Shown(ReasonText(static_cast<DeleteReason>(static_cast<int>(i) + 1))) +
                    QStringLiteral(": ") + TotalText(p.byReason[i]);
        }
    }
    if (p.refused != 0) {
        text += QStringLiteral("\nごみ箱に移せない項目 (残ります): %1 個").arg(p.refused);
    }
    // Written even when the count is 0, unlike the refused line. It counts the spared list itself,
    // so that list must still be in the preview when this runs.
    text += QStringLiteral("\n残す項目: %1 個").arg(p.spared.size());
    return text;
}

// The parent owns the view. The view does not own the model, which needs an owner of its own.
QTreeView* FlatView(QAbstractItemModel* model, QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);  // a hundred thousand rows lay out at once
    view->setModel(model);
    return view;
}

}  // namespace

QString SparedReasonText(std::string_view sparedBy) {
    return QStringLiteral("残す: ") + Shown(sparedBy);
}

// ---- PreviewTargetModel ----

void PreviewTargetModel::SetTargets(std::vector<PreviewTarget> targets) {
    // The reset makes attached views drop their old indexes and ask for the row count again;
    // swapping the vector without it would leave them pointing at rows that may be gone.
    beginResetModel();
    targets_ = std::move(targets);
    endResetModel();
}

int PreviewTargetModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children here; without the 0 a tree view would
    // find the whole list again under each row.
    return parent.isValid() ? 0 : static_cast<int>(targets_.size());
}

int PreviewTargetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant PreviewTargetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= targets_.size()) {
        return {};
    }
    const PreviewTarget& t = targets_[static_cast<std::size_t>(index.row())];
    const bool refused = t.trash.place == TrashPlace::None;
    // A refused target explains itself in whichever column the pointer is, since the reason may be
    // cut off in its own column.
    if (role == Qt::ToolTipRole && refused) {
        return Shown(t.trash.reason);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
        case 0:
            return index.row() + 1;
        case 1:
            return t.directory ? QStringLiteral("フォルダ") : QStringLiteral("ファイル");
        case 2:
            // The count is filled into its own literal before the two are joined, so the size text
            // is never searched for place markers.
            return t.directory
                       ? Shown(BytesText(t.bytes)) + QStringLiteral("、%1 項目").arg(t.entries)
                       : Shown(BytesText(t.bytes));
        case 3:
            return refused ? QStringLiteral("移せません: ") + Shown(t.trash.reason)
                           : Shown(t.trash.folder);
        case 4:
            return Shown(t.path);
    }
    return {};
}

QVariant PreviewTargetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case 0:
            return QStringLiteral("順番");
        case 1:
            return QStringLiteral("種類");
        case 2:
            return QStringLiteral("サイズ");
        case 3:
            return QStringLiteral("移す先");
        case 4:
            return QStringLiteral("パス");
    }
    return {};
}

// ---- PreviewSparedModel ----

void PreviewSparedModel::SetSpared(std::vector<PreviewSpared> spared) {
    beginResetModel();
    spared_ = std::move(spared);
    endResetModel();
}

int PreviewSparedModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(spared_.size());
}

int PreviewSparedModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant PreviewSparedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole ||
        static_cast<std::size_t>(index.row()) >= spared_.size()) {
        return {};
    }
    const PreviewSpared& s = spared_[static_cast<std::size_t>(index.row())];
    // Every column but 0 gives the reason; columnCount keeps that to column 1.
    return index.column() == 0 ? Shown(s.path) : SparedReasonText(s.sparedBy);
}

QVariant PreviewSparedModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? QStringLiteral("パス") : QStringLiteral("理由");
}

// ---- TDelPreview ----

TDelPreview::TDelPreview(std::vector<DeleteCandidate> rows, SearchRootIdentity root,
                         TrashEnvironment environment, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DelPreview"));
    setWindowTitle(QStringLiteral("削除の確認"));
    setModal(true);
    resize(760, 560);

    summary_ = new QLabel(QStringLiteral("削除の計画を計算しています..."), this);
    summary_->setObjectName(QStringLiteral("Summary"));
    targets_ = new PreviewTargetModel(this);
    spared_ = new PreviewSparedModel(this);
    targetsView_ = FlatView(targets_, this);
    targetsView_->setObjectName(QStringLiteral("Targets"));
    sparedView_ = FlatView(spared_, this);
    sparedView_->setObjectName(QStringLiteral("Spared"));

    delete_ = new QPushButton(QStringLiteral("削除する(&D)"), this);
    delete_->setObjectName(QStringLiteral("PreviewDelete"));
    delete_->setEnabled(false);
    copy_ = new QPushButton(QStringLiteral("テキストでコピー(&C)"), this);
    copy_->setObjectName(QStringLiteral("PreviewCopy"));
    copy_->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("PreviewClose"));
    // Enter closes the dialog without deleting unless another button has the focus.
    close->setDefault(true);
    // The click only ends the dialog with the Accepted result; no file is touched here.
    connect(delete_, &QPushButton::clicked, this, &QDialog::accept);
    connect(copy_, &QPushButton::clicked, this, [this] { CopyText(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy_);
    buttons->addStretch(1);
    buttons->addWidget(delete_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(new QLabel(QStringLiteral("ごみ箱に移す項目 (移す順):"), this));
    layout->addWidget(targetsView_, 3);
    layout->addWidget(new QLabel(QStringLiteral("チェックされていても移さない項目:"), this));
    layout->addWidget(sparedView_, 1);
    layout->addLayout(buttons);

    // Started last, once the widgets that Show fills exist. The inputs are moved into the thread,
    // so it works on its own rows, and `mutable` lets the environment be moved on from the
    // capture.
    QPointer<TDelPreview> self(this);
    worker_ = std::thread([this, self, rows = std::move(rows), root = std::move(root),
                           environment = std::move(environment)]() mutable {
        TrashDestinations trash(std::move(environment));
        DeletionPreview preview =
            PreviewDeletion(rows, root, trash, [this] { return stop_.load(); });
        // After a stop the result is dropped, as the dialog is on its way out.
        if (stop_.load()) {
            return;
        }
        // The dialog waits for this thread before it goes, so it is still there when the
        // posted call is queued; the call itself runs only while the dialog lives.
        QMetaObject::invokeMethod(
            this,
            [self, preview = std::move(preview)]() mutable {
                if (self) {
                    self->Show(std::move(preview));
                }
            },
            Qt::QueuedConnection);
    });
}

TDelPreview::~TDelPreview() {
    // The flag must be set before the join, or the join would wait for the full computation. A
    // thread still joinable when destroyed would end the program.
    stop_.store(true);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TDelPreview::Show(DeletionPreview preview) {
    preview_ = std::move(preview);
    summary_->setText(SummaryText(preview_));  // before the lists are handed over
    // From here on preview_ keeps only the totals; its two lists belong to the models.
    targets_->SetTargets(std::move(preview_.targets));
    spared_->SetSpared(std::move(preview_.spared));
    // The last column of each view gets no width, because a tree view's header stretches it over
    // the remaining room.
    targetsView_->header()->resizeSection(0, 60);
    targetsView_->header()->resizeSection(1, 60);
    targetsView_->header()->resizeSection(2, 110);
    targetsView_->header()->resizeSection(3, 200);
    sparedView_->header()->resizeSection(0, 360);
    ready_ = true;
    // Asked only after the model has its targets; an empty plan leaves the button disabled. The
    // signal comes last, so its receivers find the lists, the buttons and ready_ already settled.
    delete_->setEnabled(!Targets().empty());
    copy_->setEnabled(true);
    emit PreviewShown();
}

void TDelPreview::CopyText() {
    // Show moved the lists out of preview_, so a whole preview is put together again from copies
    // of them and the totals that stayed behind.
    DeletionPreview whole;
    whole.targets = Targets();
    whole.spared = Spared();
    whole.byReason = preview_.byReason;
    whole.all = preview_.all;
    whole.refused = preview_.refused;
    QGuiApplication::clipboard()->setText(Shown(PreviewText(whole)));
}

}  // namespace kelvane
