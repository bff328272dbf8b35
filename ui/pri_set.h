// The priority settings dialog ("優先順位設定"): the priority classes of searching and of
// deleting, each chosen from four radio items.
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kelvane {

// The radio item of a priority class: 256 → 0 "リアルタイム", 128 → 1 "最高", 32 → 2 "普通",
// 64 → 3 "最低"; any other value (a hand-edited settings file) → 2, so OK turns it into 32.
int PriorityClassToItem(int priorityClass);
// The priority class of a radio item (0..3, as above); an index outside 0..3 gives 32.
int PriorityItemToClass(int item);

class TPriSettingForm : public QDialog {
    Q_OBJECT
  public:
    explicit TPriSettingForm(QWidget* parent = nullptr);

    // Chooses the radio items from the two priority classes (an unknown class chooses "普通").
    // Called before every showing, so a choice left by a cancelled use does not survive.
    void SetClasses(int searchClass, int deleteClass);
    // The classes of the chosen items; read them only after the dialog closed with OK.
    int SearchClass() const;
    int DeleteClass() const;

    // The controls, for the main window's tests and for screenshots.
    QGroupBox* SPriority() const { return sPriority_; }
    QGroupBox* DPriority() const { return dPriority_; }
    QButtonGroup* SPriorityItems() const { return sItems_; }
    QButtonGroup* DPriorityItems() const { return dItems_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

    // Where the dialog opens (its frame's top-left on the screen) and its client size.
    static constexpr int DesignedLeft = 284;
    static constexpr int DesignedTop = 492;
    static constexpr int ClientWidth = 327;
    static constexpr int ClientHeight = 242;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QGroupBox* MakeGroup(const QString& caption, int left, QButtonGroup*& items);

    QGroupBox* sPriority_ = nullptr;
    QGroupBox* dPriority_ = nullptr;
    QButtonGroup* sItems_ = nullptr;
    QButtonGroup* dItems_ = nullptr;
    QLabel* label1_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace kelvane
