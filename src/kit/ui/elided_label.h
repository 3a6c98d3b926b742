// Plain text that wraps at word boundaries and, after a number of lines, ends in an ellipsis.
// Line breaks in the text start new lines. Never rich text.
#pragma once

#include "kit/ui/kept_by_width.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

namespace kit::ui {

// The lines text takes in font at width, wrapped at word boundaries (line breaks start new lines),
// at most maxLines, the last one ending in an ellipsis when the text was cut (*elided then says so).
// For painters that draw such a text themselves (a list row, a tile).
QStringList elidedLines(const QString& text, const QFont& font, int width, int maxLines, bool* elided = nullptr);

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

    QString text_;
    int maxLines_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    // Line counts by width, forgotten when the text, the line limit or the font changes.
    mutable KeptByWidth<int> lineCounts_;
};

}  // namespace kit::ui
