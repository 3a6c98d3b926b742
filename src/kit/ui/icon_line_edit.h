// A one-line input with a decorative icon at its start (a person in a login field, a lock in a
// password field, a search sign). The icon is painted, not a button: assistive technology does
// not meet it, and the keyboard and the mouse pass it by. Icons that act (a "Clear" cross, an eye
// that shows the password) are buttons or actions with the name of what they do.
#pragma once

#include <QIcon>
#include <QLineEdit>

namespace kit::ui {

class IconLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit IconLineEdit(QWidget* parent = nullptr);

    // The icon before the text (none removes it); the text starts after it. Set text margins of
    // your own before the icon: the icon adds its room to the left one.
    void setLeadingIcon(const QIcon& icon);
    QIcon leadingIcon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int iconExtent() const;

    QIcon icon_;
    int room_ = 0;  // what the icon added to the left text margin
};

}  // namespace kit::ui
