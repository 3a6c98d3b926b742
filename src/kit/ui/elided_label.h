// Plain text that wraps at word boundaries and, after a number of lines, ends in an ellipsis.
// Line breaks in the text start new lines. Never rich text.
#pragma once

#include <QWidget>
#include <array>

namespace kit::ui {

class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, int maxLines = 2, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // At least 1.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    void setAlignment(Qt::Alignment alignment);

    // Whether the text was cut at the current width.
    bool isElided() const;
    // The lines as shown at the current width (the last one with its ellipsis when cut).
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        QStringList lines;
        bool elided = false;
    };
    Layout layoutFor(int width) const;
    int lineCountFor(int width) const;
    void forgetLineCounts();

    QString text_;
    int maxLines_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    // Layouts ask for the height at a few widths (with and without a scroll bar, the hint's) on
    // every pass over a long list: the last ones are kept, until the text or font changes.
    struct LineCount {
        int width = -1;
        int lines = 0;
    };
    mutable std::array<LineCount, 3> lineCounts_;
    mutable int nextLineCount_ = 0;
};

}  // namespace kit::ui
