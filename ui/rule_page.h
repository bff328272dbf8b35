// The second page of the main window ("削除の制限"): both rule lists and the rule file.
#pragma once

#include <QWidget>
#include <string>

#include "engine/rules.h"

namespace kelvane {

// The rules and the rule-file path, owned by the main window; the page edits them in place.
struct RuleState {
    RuleList nodel;
    RuleList xdel;
    std::string ruleFilePath;
};

class RulePage : public QWidget {
    Q_OBJECT
public:
    RulePage(RuleState& state, QWidget* parent = nullptr);
    // Shows the lists again after they were changed from outside (loaded, tidied).
    void Refresh();

private:
    RuleState& state_;
};

}  // namespace kelvane
