/*
 * Builds the sheet for choosing a working branch and runs it to its end. `pick` takes a snapshot
 * of the signed-in session from the auth provider and builds one tapping row per branch, with a
 * check on the active branch. It then awaits the sheet's `qint64` answer. Each row's press answers
 * the enclosing modal with that row's branch id. Only an id different from the active one leads to
 * a call to the auth notifier's `switchBranch`, and the task awaits that switch before it
 * completes.
 */
#include "app/features/home/branch_picker.h"

#include "app/core/auth_controller.h"
#include "app/widgets/ui.h"
#include "kit/overlay/modal.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace branch_picker {

namespace {

// Glyph for branches whose type is "warehouse"; every other kind gets the kit's storefront icon.
constexpr char32_t kWarehouseGlyph = 0xebb8;

// One branch: its kind's icon, its name, "Main branch" under it when it is, and a check mark on the
// active one. A press answers the sheet with the branch's id.
QWidget* branchRow(const Branch& branch, bool active, QWidget* parent) {
    const auto& t = ui::currentTheme();
    auto* row = new kit::ui::TapCard(parent);
    row->setObjectName(QStringLiteral("branchRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(16);

    auto* icon = new QLabel(row);
    // Only the exact type string "warehouse" selects the warehouse glyph; an empty or any other
    // type falls back to the storefront icon.
    const char32_t glyph = branch.type == QStringLiteral("warehouse") ? kWarehouseGlyph : char32_t(kit::ui::Icon::Storefront);
    icon->setPixmap(kit::ui::iconPixmap(glyph, t.secondaryTextColor, 24, row->devicePixelRatioF()));
    icon->setFixedSize(24, 24);
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = kit::ui::plainLabel(branch.name, row);
    ui::setTextStyle(name, 16, QFont::Normal, t.scheme.onSurface);
    texts->addWidget(name);
    if (branch.isMain) {
        auto* main = kit::ui::plainLabel(QStringLiteral("Main branch"), row);
        ui::setTextStyle(main, 13, QFont::Normal, t.secondaryTextColor);
        texts->addWidget(main);
    }
    layout->addLayout(texts, 1);

    if (active) {
        auto* check = new QLabel(row);
        check->setObjectName(QStringLiteral("activeBranchCheck"));
        check->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::Check, t.scheme.primary, 24, row->devicePixelRatioF()));
        check->setFixedSize(24, 24);
        layout->addWidget(check);
    }
    // The id is copied into the lambda so the press handler keeps no reference to the `Branch`,
    // which belongs to the session copy held by `pick`.
    const qint64 id = branch.id;
    QObject::connect(row, &QAbstractButton::clicked, row, [row, id] {
        // `Modal::of` looks for the modal enclosing the row; a row pressed outside any modal
        // answers nothing.
        if (auto* modal = kit::Modal::of(row)) modal->answer(id);
    });
    return row;
}

QWidget* sheetContent(const Session& session, std::optional<qint64> activeId) {
    auto* content = new QWidget;
    content->setWindowTitle(QStringLiteral("Work in branch"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 4, 0, 16);
    layout->setSpacing(8);
    auto* heading = kit::ui::plainLabel(QStringLiteral("Work in branch"), content);
    heading->setContentsMargins(20, 0, 20, 0);
    ui::setTextStyle(heading, 18, QFont::Bold, ui::currentTheme().scheme.onSurface);
    layout->addWidget(heading);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    QWidget* first = nullptr;
    // `branch.id == activeId` is false for every row when `activeId` is empty, so without an
    // active branch no row gets a check mark.
    for (const Branch& branch : session.branches) {
        QWidget* row = branchRow(branch, branch.id == activeId, list);
        // The first row becomes the content's focus proxy, so keyboard focus lands on it when the
        // sheet opens; with no branches the content has no proxy.
        if (!first) first = row;
        rows->addWidget(row);
    }
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // As tall as the rows; the sheet caps the whole and the list scrolls beyond that.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 360));
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    layout->addWidget(scroll);
    if (first) content->setFocusProxy(first);
    return content;
}

QCoro::Task<> pick(QWidget* context, kit::Container* container) {
    const auto state = container->read(auth_controller::authProvider);
    const auto* value = state.valueOrNull();
    // Returns without showing anything in two cases: the auth state holds no value (loading or
    // failed), or it holds a signed-out empty session.
    if (!value || !*value) co_return;
    // The session is copied, so the rows and `activeId` describe the session as it was when the
    // sheet opened, even if the provider changes while the sheet is up.
    const Session session = **value;
    const Branch* active = session.branch();
    const std::optional<qint64> activeId = active ? std::optional<qint64>(active->id) : std::nullopt;

    auto asked = kit::showSheet<qint64>(context, sheetContent(session, activeId));
    // Empty when the sheet closes without a row press.
    const std::optional<qint64> chosen = co_await std::move(asked);
    // Closing the sheet and picking the branch that is already active both end here without a
    // switch.
    if (!chosen || chosen == activeId) co_return;
    auto switching = container->notifier(auth_controller::authProvider).switchBranch(*chosen);
    co_await std::move(switching);
}

}  // namespace

// Forwards to `pick`, which keeps the container by pointer and reads it again after the sheet
// closes, so the container must outlive the returned task.
QCoro::Task<> showBranchPicker(QWidget* context, kit::Container& container) { return pick(context, &container); }

}  // namespace branch_picker
