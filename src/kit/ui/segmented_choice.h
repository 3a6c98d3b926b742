// A row of exclusive segments (one is always chosen once there is one). Each segment is a painted
// button: Tab reaches it, the arrow keys move the choice, Space, Enter or a click chooses.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

namespace kit::ui {

class SegmentButton : public QAbstractButton {
    Q_OBJECT

public:
    enum Position { Only, First, Middle, Last };
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

    // The label, shown as it is ("&" is a character).
    void setText(const QString& text);
    QString text() const;
    void setPosition(Position position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Position position_ = Only;
};

class SegmentedChoice : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor selectedColor READ selectedColor WRITE setSelectedColor)
    Q_PROPERTY(QColor selectedTextColor READ selectedTextColor WRITE setSelectedTextColor)

public:
    explicit SegmentedChoice(QWidget* parent = nullptr);

    // Adds a segment and answers its index; the first one added becomes the choice.
    int addSegment(const QString& text, const QIcon& icon = {});
    // Replaces all segments; the first becomes the choice.
    void setSegments(const QStringList& texts);
    int count() const { return int(buttons_.size()); }
    SegmentButton* segment(int index) const;

    // -1 while there is no segment.
    int currentIndex() const;
    void setCurrentIndex(int index);

    // Colours of the chosen segment; unset ones follow the palette (highlight, highlighted text).
    void setSelectedColor(const QColor& c);
    QColor selectedColor() const;
    void setSelectedTextColor(const QColor& c);
    QColor selectedTextColor() const;

signals:
    // The choice changed (by the user or by setCurrentIndex).
    void currentIndexChanged(int index);

private:
    void updatePositions();

    QHBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<SegmentButton*> buttons_;
    QColor selected_;
    QColor selectedText_;
};

}  // namespace kit::ui
