#include "app/features/home/placeholder_page.h"

#include "app/widgets/ui.h"
#include "kit/ui/labels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace placeholder_page {

void fill(QWidget* page, const QString& objectName, const QString& title) {
    page->setObjectName(objectName);
    page->setProperty("role", QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 12, 16, 12);
    auto* heading = kit::ui::plainLabel(title, bar);
    heading->setObjectName(QStringLiteral("topBarTitle"));
    barLayout->addWidget(heading);
    layout->addWidget(bar);

    auto* note = kit::ui::plainLabel(QStringLiteral("This page is on its way."), page);
    note->setProperty("role", QStringLiteral("secondary"));
    note->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(note);
    layout->addStretch(2);
}

}  // namespace placeholder_page

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    placeholder_page::fill(this, QStringLiteral("PlaceholderPage"), title);
}
