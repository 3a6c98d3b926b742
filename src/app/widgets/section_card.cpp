/*
 * Builds a card in which an outer layout leaves kGapBelow pixels under a CardFrame, and that frame
 * holds an optional header row (the title, plus an action button) above the child. restyle paints
 * the frame, title and button from the theme in force. It runs once at construction and again on
 * every theme change, and touches only the parts that were built.
 */
#include "app/widgets/section_card.h"

#include "app/widgets/ui.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SectionCard::SectionCard(std::optional<QString> title, std::optional<QString> actionLabel, std::function<void()> onAction,
                         QWidget* child, QMargins insets, QWidget* parent)
    : QWidget(parent), child_(child) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, kGapBelow);
    outer->setSpacing(0);
    frame_ = new ui::CardFrame(this);
    outer->addWidget(frame_);

    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    if (title) {
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(8);
        title_ = kit::ui::plainLabel(*title, frame_);
        title_->setObjectName(QStringLiteral("sectionTitle"));
        title_->setWordWrap(true);
        title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        header->addWidget(title_, 1);
        // The button is built only inside the title branch, so an action label without a title
        // shows nothing.
        if (actionLabel) {
            // A "&" in the label stays a character, not a keyboard mnemonic.
            action_ = new QPushButton(QString(*actionLabel).replace(QLatin1Char('&'), QStringLiteral("&&")), frame_);
            action_->setObjectName(QStringLiteral("sectionAction"));
            action_->setAccessibleName(*actionLabel);
            action_->setCursor(Qt::PointingHandCursor);
            // onAction is moved into the slot, and an empty function makes the click do nothing
            // instead of throwing std::bad_function_call.
            connect(action_, &QPushButton::clicked, this, [onAction = std::move(onAction)] {
                if (onAction) onAction();
            });
            header->addWidget(action_, 0, Qt::AlignVCenter);
        }
        layout->addLayout(header);
        layout->addSpacing(kHeaderGap);
    }
    if (child_) {
        child_->setParent(frame_);
        layout->addWidget(child_);
    }
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

// Delegates with no title and no action, so only the frame and the child are built.
SectionCard::SectionCard(QWidget* child, QMargins insets, QWidget* parent)
    : SectionCard(std::nullopt, std::nullopt, {}, child, insets, parent) {}

void SectionCard::restyle() {
    const auto& t = ui::currentTheme();
    ui::styleSurface(frame_, kRadius, ui::cardColor(), ui::thinBorderColor());
    if (title_) ui::setTextStyle(title_, 16, QFont::Bold, t.scheme.onSurface);
    if (action_) {
        const QString css =
            QStringLiteral("QPushButton { color: %1; font-size: %2px; font-weight: 700; background: transparent; border: none;"
                           " padding: 0px; min-height: 0px; }"
                           " QPushButton:hover, QPushButton:focus { text-decoration: underline; }")
                .arg(t.scheme.primary.name(QColor::HexRgb).toUpper())
                .arg(ui::kBodyTextSize);
        // Comparing first skips re-polishing the button when a theme change leaves the primary
        // colour and text size as they were.
        if (action_->styleSheet() != css) action_->setStyleSheet(css);
    }
}
