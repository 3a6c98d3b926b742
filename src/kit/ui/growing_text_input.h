// A plain-text input of several lines that grows with its content from minLines up to maxLines
// (then scrolls), with an optional cap on its length in characters (what a person counts as one:
// an emoji or a letter with its accent), shown as "count/cap" under the field.
#pragma once

#include <QWidget>

class QLabel;
class QTextEdit;

namespace kit::ui {

class GrowingTextInput : public QWidget {
    Q_OBJECT

public:
    explicit GrowingTextInput(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setPlaceholderText(const QString& text);

    void setMinLines(int lines);
    int minLines() const { return minLines_; }
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    // 0: no cap and no counter.
    void setMaxLength(int characters);
    int maxLength() const { return maxLength_; }
    // Characters in the text, counted as the cap counts them.
    int length() const;

    QTextEdit* editor() const { return editor_; }
    QLabel* counter() const { return counter_; }

signals:
    void textChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onContentsChange(int position, int removed, int added);
    void onTextChanged();
    void enforceCap();
    void updateHeight();
    void updateCounter();

    QTextEdit* editor_;
    QLabel* counter_;
    int minLines_ = 1;
    int maxLines_ = 5;
    int maxLength_ = 0;
    int changeStart_ = 0;
    int changeAdded_ = 0;
    bool capping_ = false;
};

}  // namespace kit::ui
