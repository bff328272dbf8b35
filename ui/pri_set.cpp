/*
 * Lets the user pick one priority class for searching and one for deleting, and translates between
 * class numbers and radio items. A single table drives both conversions and both button groups, so
 * a table index, an item number and a button id are the same value. The caller chooses the items
 * with SetClasses, shows the dialog and reads the classes back from the checked ids; the dialog
 * keeps no other record of the choice.
 */
#include "ui/pri_set.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <array>
#include <optional>
#include <utility>

#include "platform/priority.h"
#include "ui/dialog_geometry.h"

namespace kelvane {

namespace {

struct PriorityItem {
    const char* text;
    PriorityClass priorityClass;
};

// The order here is the order on screen and the button ids. Moving an entry moves its button in
// both groups, and NormalItem has to follow.
constexpr std::array<PriorityItem, 4> PriorityItems{{
    {"リアルタイム", PriorityClass::Realtime},
    {"最高", PriorityClass::High},
    {"普通", PriorityClass::Normal},
    {"最低", PriorityClass::Idle},
}};

// The index of the Normal entry above, chosen for a class number that matches no entry.
constexpr int NormalItem = 2;

}  // namespace

int PriorityClassToItem(int priorityClass) {
    const std::optional<PriorityClass> named = PriorityClassFromNumber(priorityClass);
    for (std::size_t i = 0; i < PriorityItems.size(); ++i) {
        // An empty optional equals no entry, so a number without a class runs through the loop to
        // NormalItem. 128 names High, matches at index 1 and returns 1.
        if (PriorityItems[i].priorityClass == named) {
            return static_cast<int>(i);
        }
    }
    return NormalItem;
}

int PriorityItemToClass(int item) {
    // Tested before the cast, which would turn a negative item into a huge index. It also covers
    // the -1 that checkedId() gives when no button is checked.
    if (item < 0 || item >= static_cast<int>(PriorityItems.size())) {
        return PriorityClassNumber(PriorityClass::Normal);
    }
    return PriorityClassNumber(PriorityItems[static_cast<std::size_t>(item)].priorityClass);
}

TPriSettingForm::TPriSettingForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("優先順位設定"));
    UseDesignedFont(this);
    setFixedSize(ClientWidth, ClientHeight);

    sPriority_ = MakeGroup(QStringLiteral("検索時優先順位"), 16, sItems_);
    sPriority_->setObjectName(QStringLiteral("SPriority"));
    dPriority_ = MakeGroup(QStringLiteral("削除時優先順位"), 168, dItems_);
    dPriority_->setObjectName(QStringLiteral("DPriority"));

    label1_ = new QLabel(
        QStringLiteral("※リアルタイムに設定すると応答が悪くなることがありますのでご注意下さい"),
        this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setWordWrap(true);
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label1_->setGeometry(16, 144, 297, 41);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(40, 200, 75, 25);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    cancelButton_ = new QPushButton(QStringLiteral("CANCEL"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setGeometry(200, 200, 75, 25);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    // Tab order: the items of SPriority, those of DPriority, OK, CANCEL.
    QWidget* previous = nullptr;
    // `previous` carries over from the first group to the second, so the last search item is
    // linked to the first delete item.
    for (QButtonGroup* items : {sItems_, dItems_}) {
        for (QAbstractButton* radio : items->buttons()) {
            if (previous != nullptr) {
                setTabOrder(previous, radio);
            }
            previous = radio;
        }
    }
    setTabOrder(previous, okButton_);
    setTabOrder(okButton_, cancelButton_);

    // The dialog is not centred: it opens where it was designed. move() marks the position as
    // chosen, so showing does not place it over the main window instead.
    move(DesignedLeft, DesignedTop);
    // Both groups exist by now, so each starts with a checked item and the getters have a valid id
    // even before the caller sets anything.
    const int normal = PriorityClassNumber(PriorityClass::Normal);
    SetClasses(normal, normal);
}

// `items` is an output: it receives a new button group owned by the returned box, with ids that
// follow PriorityItems.
QGroupBox* TPriSettingForm::MakeGroup(const QString& caption, int left, QButtonGroup*& items) {
    auto* group = new QGroupBox(caption, this);
    group->setGeometry(left, 16, 145, 121);
    items = new QButtonGroup(group);
    items->setExclusive(true);
    for (std::size_t i = 0; i < PriorityItems.size(); ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(PriorityItems[i].text), group);
        // Rows are 24 pixels apart: the fourth starts at 20 + 3 * 24 = 92 and ends at 112, inside
        // the box's height of 121.
        radio->setGeometry(8, 20 + static_cast<int>(i) * 24, 129, 20);
        items->addButton(radio, static_cast<int>(i));
    }
    return group;
}

void TPriSettingForm::SetClasses(int searchClass, int deleteClass) {
    const std::pair<QButtonGroup*, int> groups[] = {{sItems_, PriorityClassToItem(searchClass)},
                                                    {dItems_, PriorityClassToItem(deleteClass)}};
    for (const auto& [items, chosen] : groups) {
        // The groups are exclusive, so checking this item unchecks the one chosen before.
        items->button(chosen)->setChecked(true);
        // Each group is one stop of the tab order, its chosen item; arrows move within it.
        for (QAbstractButton* radio : items->buttons()) {
            radio->setFocusPolicy(radio == items->button(chosen) ? Qt::StrongFocus
                                                                 : Qt::ClickFocus);
        }
    }
}

int TPriSettingForm::SearchClass() const {
    return PriorityItemToClass(sItems_->checkedId());
}

int TPriSettingForm::DeleteClass() const {
    return PriorityItemToClass(dItems_->checkedId());
}

void TPriSettingForm::keyPressEvent(QKeyEvent* event) {
    // CANCEL is not bound to Esc: Esc leaves the dialog open. Only CANCEL or the close box
    // cancel it.
    if (event->key() == Qt::Key_Escape) {
        // The base class would reject the dialog on Esc, so the key must not reach it; accepting
        // the event also keeps it from going on to the parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPriSettingForm::showEvent(QShowEvent* event) {
    // The opening position is fixed and the client area reaches below y = 734 (492 + 242, plus the
    // title bar), which a low screen may not hold. This runs at every showing.
    KeepOnScreen(this);
    QDialog::showEvent(event);
}

}  // namespace kelvane
