// A plain stand-in for the branch sheet: one button a branch.
#include "app/features/home/branch_picker.h"

#include "app/core/auth_controller.h"
#include "app/features/pos/pos_dialogs.h"
#include "kit/container/errors.h"
#include "kit/overlay/modal.h"
#include "kit/ui/labels.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace branch_picker {

QCoro::Task<> showBranchPicker(const QWidget* context, kit::Container& container) {
    QPointer<const QWidget> anchor(context);
    auto& auth = container.notifier(auth_controller::authProvider);
    const Session* session = auth.session();
    if (!session || !anchor) co_return;
    const std::optional<qint64> active = session->branchId;

    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Switch branch"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(kit::ui::plainLabel(QStringLiteral("Switch branch"), content));
    for (const Branch& branch : session->branches) {
        auto* button = new QPushButton(QString(branch.name).replace(u'&', QStringLiteral("&&")), content);
        button->setAccessibleName(branch.name);
        const qint64 id = branch.id;
        QObject::connect(button, &QPushButton::clicked, content, [content, id] { kit::Modal::of(content)->answer(id); });
        layout->addWidget(button);
    }
    auto sheet = kit::showSheet<qint64>(anchor.data(), content);
    const std::optional<qint64> picked = co_await sheet;
    if (!picked || picked == active) co_return;
    std::optional<QString> failure;
    try {
        co_await auth.switchBranch(*picked);
    } catch (const kit::UserError& e) {
        failure = e.message();
    }
    if (failure && anchor) pos_dialogs::showToast(anchor.data(), *failure, true);
}

}  // namespace branch_picker
