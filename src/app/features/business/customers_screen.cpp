#include "app/features/business/customers_screen.h"

#include "app/features/dashboard/dashboard_parts.h"
#include "kit/ui/labels.h"

#include <QVBoxLayout>

CustomersScreen::CustomersScreen(kit::Container&, bool owing, QWidget* parent) : QWidget(parent), owing_(owing) {
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dashboard_parts::topBar(this, QStringLiteral("Customers")));
    auto* note = kit::ui::plainLabel(QStringLiteral("Customers"), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note, 1);
}
