// A menu's entries laid over the window under the right edge of the button that opened it (kept
// inside the window); a click elsewhere or Esc closes it without an answer.
//
//   root->push<QString>(this, new AnchoredMenu(entries, button, u"lineMenu"_s, u"More"_s, 160), kit::Transition::None);
#pragma once

#include "kit/overlay/modal.h"

#include <QPointer>

namespace ui {
class CardFrame;
}

class AnchoredMenu : public kit::Modal {
public:
    // objectName names the layer, accessibleName the card; the card is at least minWidth wide.
    AnchoredMenu(QWidget* content, QWidget* anchor, const QString& objectName, const QString& accessibleName,
                 int minWidth);

protected:
    QWidget* panel() const override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> anchor_;
    ui::CardFrame* panel_;
    int minWidth_;
};
