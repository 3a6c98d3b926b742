// A rounded card that groups a part of a page, with an optional title row and a text action at its end.
#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ui {
class CardFrame;
}

class SectionCard : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of child, which is stretched to the card's width.
    SectionCard(std::optional<QString> title, std::optional<QString> actionLabel, std::function<void()> onAction,
                QWidget* child, QMargins insets = QMargins(16, 16, 16, 16), QWidget* parent = nullptr);
    // A card without a title.
    explicit SectionCard(QWidget* child, QMargins insets = QMargins(16, 16, 16, 16), QWidget* parent = nullptr);

    static constexpr int kRadius = 20;
    static constexpr int kGapBelow = 14;
    static constexpr int kHeaderGap = 10;

    ui::CardFrame* frame() const { return frame_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* actionButton() const { return action_; }
    QWidget* child() const { return child_; }

private:
    void restyle();

    ui::CardFrame* frame_;
    QLabel* title_ = nullptr;
    QPushButton* action_ = nullptr;
    QWidget* child_;
};
