#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

// A label-and-value row of a detail page: the label in a muted column 120 px wide, the value in
// semi-bold, wrapping. Without a value (none or empty) it takes no room at all.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 120;

    InfoRow(const QString& label, const std::optional<QString>& value, QWidget* parent = nullptr);

    bool hasValue() const { return valueLabel_ != nullptr; }
    QLabel* labelLabel() const { return label_; }
    QLabel* valueLabel() const { return valueLabel_; }

private:
    QLabel* label_ = nullptr;
    QLabel* valueLabel_ = nullptr;
};
