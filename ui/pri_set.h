// The priority settings dialog ("優先順位設定").
#pragma once

#include <QDialog>

namespace kelvane {

class TPriSettingForm : public QDialog {
    Q_OBJECT
public:
    explicit TPriSettingForm(QWidget* parent = nullptr);
    // Chooses the radio items from the two priority classes (an unknown class chooses "普通").
    void SetClasses(int searchClass, int deleteClass);
    // The classes of the chosen items.
    int SearchClass() const { return searchClass_; }
    int DeleteClass() const { return deleteClass_; }

private:
    int searchClass_ = 32;
    int deleteClass_ = 32;
};

}  // namespace kelvane
