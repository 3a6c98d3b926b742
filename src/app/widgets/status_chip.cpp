/*
 * Shows a status word as a coloured chip. label maps known words to fixed texts and capitalises
 * any other word, and colors maps words to a background and foreground pair. setStatus applies
 * both and keeps the last word in status_, so the style sheet is rebuilt only when the word
 * changes.
 */
#include "app/widgets/status_chip.h"

#include "kit/ui/labels.h"

#include <QStringList>

StatusChip::StatusChip(const QString& status, const std::optional<QString>& text, QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("statusChip"));
    // A fixed size policy keeps the chip at the size of its text instead of stretching inside a
    // row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status, text);
}

void StatusChip::setStatus(const QString& status, const std::optional<QString>& text) {
    // The text is set before the early return, so a new text given with the same word still shows.
    kit::ui::setPlainText(this, text.value_or(label(status)));
    // A style sheet set again polishes the chip again: only a new word sets it.
    if (status_ == status) return;
    status_ = status;
    const auto [background, foreground] = colors(status);
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                                 " font-size: 12px; font-weight: 700; }")
                      .arg(background.name(), foreground.name()));
}

QString StatusChip::label(const QString& status) {
    if (status == u"in") return QStringLiteral("In stock");
    if (status == u"low") return QStringLiteral("Low");
    if (status == u"out") return QStringLiteral("Out of stock");
    if (status == u"counting") return QStringLiteral("Counting");
    if (status.isEmpty()) return QString();
    // Only the first character changes case: "approved" becomes "Approved".
    return status.left(1).toUpper() + status.mid(1);
}

std::pair<QColor, QColor> StatusChip::colors(const QString& status) {
    static const QStringList green{QStringLiteral("approved"), QStringLiteral("received"), QStringLiteral("completed")};
    static const QStringList amber{QStringLiteral("pending"), QStringLiteral("requested"), QStringLiteral("counting"),
                                   QStringLiteral("low")};
    static const QStringList red{QStringLiteral("rejected"), QStringLiteral("cancelled"), QStringLiteral("out")};
    if (green.contains(status)) return {QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34)};
    if (amber.contains(status)) return {QColor(0xFE, 0xF3, 0xC7), QColor(0x92, 0x40, 0x0E)};
    if (status == u"dispatched") return {QColor(0xDB, 0xEA, 0xFE), QColor(0x1E, 0x40, 0xAF)};
    if (red.contains(status)) return {QColor(0xFE, 0xE2, 0xE2), QColor(0x99, 0x1B, 0x1B)};
    // Every word not listed, the empty word included, gets the grey pair.
    return {QColor(0xE5, 0xE7, 0xEB), QColor(0x37, 0x41, 0x51)};
}
