// The bottom sheet in which the user picks the branch to work in. A different choice switches the
// branch through AuthController::switchBranch; the callers decide when it may be opened.
#pragma once

#include <QCoroTask>

class QWidget;

namespace kit {
class Container;
}

namespace branch_picker {

// Completes once the sheet has closed and, when another branch was chosen, the switch has ended.
// Nothing shows without a session.
QCoro::Task<> showBranchPicker(QWidget* context, kit::Container& container);

}  // namespace branch_picker
