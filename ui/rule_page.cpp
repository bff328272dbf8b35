#include "ui/rule_page.h"

namespace kelvane {

RulePage::RulePage(RuleState& state, QWidget* parent) : QWidget(parent), state_(state) {}

void RulePage::Refresh() {}

}  // namespace kelvane
