// The sheet in which the user picks the branch to work in.
#pragma once

#include <QCoroTask>

class QWidget;
namespace kit {
class Container;
}

namespace branch_picker {

// Shows the session's branches; a pick of another branch than the active one switches to it.
// Completes when the sheet has closed (and the switch, if any, has finished). Does nothing without
// a session.
QCoro::Task<> showBranchPicker(const QWidget* context, kit::Container& container);

}  // namespace branch_picker
