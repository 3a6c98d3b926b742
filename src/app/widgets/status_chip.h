#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <optional>
#include <utility>

// A status word as a small coloured label.
class StatusChip : public QLabel {
    Q_OBJECT
public:
    // text, when given, shows in place of the word's own label.
    explicit StatusChip(const QString& status, const std::optional<QString>& text = std::nullopt, QWidget* parent = nullptr);

    // Shows another word (a list row shown another record); its colours change only with the word.
    void setStatus(const QString& status, const std::optional<QString>& text = std::nullopt);

    // "In stock", "Low", "Out of stock", "Counting", "" for the empty word, else the word with its
    // first character in upper case.
    static QString label(const QString& status);
    // (background, foreground); words match exactly, letter case included.
    static std::pair<QColor, QColor> colors(const QString& status);

private:
    std::optional<QString> status_;  // the word whose colours show
};
