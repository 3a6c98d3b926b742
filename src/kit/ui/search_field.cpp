/*
 * A line edit with a leading search icon and a trailing Clear action that is visible only while
 * there is text. Both icons use the palette's placeholder colour and are drawn again when the
 * palette changes.
 */
#include "kit/ui/search_field.h"

#include "kit/ui/icons.h"

#include <QAction>
#include <QEvent>

namespace kit::ui {

SearchField::SearchField(const QString& placeholder, QWidget* parent)
    : IconLineEdit(parent), clear_(new QAction(QStringLiteral("Clear"), this)) {
    setPlaceholderText(placeholder);
    if (accessibleName().isEmpty()) setAccessibleName(placeholder);
    clear_->setToolTip(QStringLiteral("Clear"));
    addAction(clear_, QLineEdit::TrailingPosition);
    clear_->setVisible(false);
    connect(clear_, &QAction::triggered, this, [this] {
        clear();
        // The focus comes back to the field, so typing can go on after the cross is clicked.
        setFocus(Qt::OtherFocusReason);
    });
    // Runs on every text change, including clear(), so the cross hides when the field is empty.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
    updateIcons();
}

void SearchField::changeEvent(QEvent* event) {
    IconLineEdit::changeEvent(event);
    // The icons are rebuilt so they follow the new placeholder colour.
    if (event->type() == QEvent::PaletteChange) updateIcons();
}

void SearchField::updateIcons() {
    const QColor ink = palette().color(QPalette::PlaceholderText);
    setLeadingIcon(icon(Icon::Search, ink, 20));
    clear_->setIcon(icon(Icon::Close, ink, 20));
}

}  // namespace kit::ui
