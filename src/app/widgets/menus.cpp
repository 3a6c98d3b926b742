/*
 * Builds a column of left-aligned buttons, one per entry, inside a new content widget and shows it
 * with kit::showSheet over the anchor, awaiting an optional index. Each button's click finds the
 * kit::Modal that holds the content and answers with that button's position in the list as passed
 * in. Keyboard focus goes to the first enabled entry.
 */
#include "app/widgets/menus.h"

#include "app/widgets/ui.h"
#include "kit/overlay/modal.h"
#include "kit/ui/button_support.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace menus {

QCoro::Task<std::optional<int>> showMenu(const QWidget* anchor, QList<MenuEntry> entries) {
    const auto& t = ui::currentTheme();
    // The style is built once from the current theme and shared by every entry; disabled entries
    // use the secondary text colour.
    const QString entryStyle =
        QStringLiteral("QPushButton { text-align: left; padding: 0px 16px; min-height: 48px; color: %1; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(t.scheme.onSurface.name(), t.secondaryTextColor.name());
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Options"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(0);
    QWidget* first = nullptr;
    for (int i = 0; i < entries.size(); ++i) {
        // The shown label goes through button_support's escape, while the accessible name takes
        // the entry text unchanged.
        auto* entry = new QPushButton(kit::ui::button_support::escape(entries[i].text), content);
        entry->setAccessibleName(entries[i].text);
        entry->setEnabled(entries[i].enabled);
        entry->setStyleSheet(entryStyle);
        // The index is captured by value, so the entry at position 2 always answers 2; when the
        // content has no Modal, a click does nothing.
        QObject::connect(entry, &QPushButton::clicked, content, [content, i] {
            if (auto* modal = kit::Modal::of(content)) modal->answer(i);
        });
        column->addWidget(entry);
        // Only the first enabled entry is kept.
        if (!first && entries[i].enabled) first = entry;
    }
    // With no enabled entry, no focus proxy is set.
    if (first) content->setFocusProxy(first);
    return kit::showSheet<int>(anchor, content, 0);
}

}  // namespace menus
