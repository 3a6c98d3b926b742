/*
 * Builds and adjusts QLabels so text shows literally: plain format, both link-interaction flags
 * removed and external links off, with the text set last.
 */
#include "kit/ui/labels.h"

namespace kit::ui {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    setPlainText(label, text);
    return label;
}

void setPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse &
                                   ~Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(false);
    label->setText(text);
}

}  // namespace kit::ui
