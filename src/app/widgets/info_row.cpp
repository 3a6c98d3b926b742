/*
 * Builds the label-and-value row once, in its constructor; nothing here changes the value
 * afterwards.
 */
#include "app/widgets/info_row.h"

#include "app/widgets/ui.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>

InfoRow::InfoRow(const QString& label, const std::optional<QString>& value, QWidget* parent) : QWidget(parent) {
    // With no value the labels are never made, so hasValue() gives false and both label getters
    // give null.
    if (!value || value->isEmpty()) {
        setFixedHeight(0);
        setVisible(false);
        return;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(8);
    label_ = kit::ui::plainLabel(label, this);
    label_->setFixedWidth(kLabelWidth);
    label_->setWordWrap(true);
    ui::styleText(label_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor);
    valueLabel_ = kit::ui::plainLabel(*value, this);
    valueLabel_->setWordWrap(true);
    valueLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    valueLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The value colour is given as a function of the current theme rather than as a fixed colour.
    ui::styleText(valueLabel_, ui::kBodyTextSize, QFont::DemiBold, [] { return ui::currentTheme().scheme.onSurface; });
    layout->addWidget(label_, 0, Qt::AlignTop);
    layout->addWidget(valueLabel_, 1, Qt::AlignTop);
    // Assistive technology gets the label and the value as one name, such as "Status: Paid".
    setAccessibleName(label + QStringLiteral(": ") + *value);
}
