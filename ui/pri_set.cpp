#include "ui/pri_set.h"

namespace kelvane {

TPriSettingForm::TPriSettingForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("優先順位設定"));
}

void TPriSettingForm::SetClasses(int searchClass, int deleteClass) {
    searchClass_ = searchClass;
    deleteClass_ = deleteClass;
}

}  // namespace kelvane
