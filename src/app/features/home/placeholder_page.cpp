#include "app/features/home/placeholder_page.h"

#include "app/features/home/page_frame.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    const page_frame::Frame frame = page_frame::build(this, title);
    auto* text = page_frame::mutedLabel(title, 16, this);
    text->setAlignment(Qt::AlignCenter);
    frame.column->addSpacing(48);
    frame.column->addWidget(text);
    frame.column->addStretch(1);
}
