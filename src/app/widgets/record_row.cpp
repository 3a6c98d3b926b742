/*
 * Builds a tappable row once and refills it for each record: the constructor lays out an optional
 * lead widget, a column of title and facts labels, and a status chip, and showRecord then writes
 * new texts into those same widgets, so a list can reuse one row for many records.
 */
#include "app/widgets/record_row.h"

#include "app/widgets/status_chip.h"
#include "app/widgets/ui.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

RecordRow::RecordRow(const QString& name, bool titleWraps, QWidget* lead, QWidget* parent) : kit::ui::TapCard(parent) {
    setObjectName(name + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    if (lead) {
        // The lead widget is reparented to the row, so it is deleted along with it.
        lead->setParent(this);
        layout->addWidget(lead, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = kit::ui::plainLabel(QString(), this);
    title_->setObjectName(name + QStringLiteral("Title"));
    title_->setWordWrap(titleWraps);
    ui::styleText(title_, ui::kBodyTextSize + 1, QFont::DemiBold, [] { return ui::currentTheme().scheme.onSurface; });
    texts->addWidget(title_);
    facts_ = kit::ui::plainLabel(QString(), this);
    facts_->setObjectName(name + QStringLiteral("Facts"));
    facts_->setWordWrap(true);
    ui::styleText(facts_, 13, QFont::Normal, ui::secondaryTextColor);
    texts->addWidget(facts_);
    layout->addLayout(texts, 1);
    status_ = new StatusChip(QString(), std::nullopt, this);
    layout->addWidget(status_, 0, Qt::AlignVCenter);
}

void RecordRow::showRecord(const QString& title, const QString& facts, const QString& status) {
    title_->setText(title);
    facts_->setText(facts);
    // A hidden facts label takes no room in the column, so a record without facts leaves the title
    // alone beside the chip.
    facts_->setVisible(!facts.isEmpty());
    status_->setStatus(status);
}
