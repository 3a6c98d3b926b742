// A person's initials in a filled circle; the same initials always get the same colours.
#pragma once

#include <QColor>
#include <QWidget>

class InitialsAvatar : public QWidget {
    Q_OBJECT
public:
    InitialsAvatar(const QString& text, int radius, QWidget* parent = nullptr);

    struct Colors {
        QColor background;
        QColor text;
    };
    // One of six pairs, picked by the sum of the text's UTF-16 code units modulo 6.
    static Colors colorsFor(const QString& text);

    QString text() const { return text_; }
    // Shows other initials (a list row shown another person), in their colours.
    void setText(const QString& text);
    Colors colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int radius_;
    Colors colors_;
};
