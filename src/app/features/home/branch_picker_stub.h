// The branch sheet (branch_picker::showBranchPicker) until the home shell's picker is merged.
#pragma once

#include "kit/container/container.h"

#include <QCoroTask>

class QWidget;

namespace branch_picker_stub {

inline QCoro::Task<> showBranchPicker(QWidget* context, kit::Container& c) {
    (void)context;
    (void)c;
    co_return;
}

}  // namespace branch_picker_stub
