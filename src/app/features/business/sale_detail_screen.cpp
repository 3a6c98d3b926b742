/*
 * Builds a bare page for one sale: the shared top bar titled "Sale", and below it a label reading
 * "Sale" followed by the id, centred and given all the height the bar leaves.
 */
#include "app/features/business/sale_detail_screen.h"

#include "app/features/dashboard/dashboard_parts.h"
#include "kit/ui/labels.h"

#include <QVBoxLayout>

SaleDetailScreen::SaleDetailScreen(kit::Container&, qint64 saleId, QWidget* parent) : QWidget(parent), saleId_(saleId) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dashboard_parts::topBar(this, QStringLiteral("Sale")));
    auto* note = kit::ui::plainLabel(QStringLiteral("Sale %1").arg(saleId), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note, 1);
}
