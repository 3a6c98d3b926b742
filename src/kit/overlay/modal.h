// Questions asked inside the window: a dialog (scrim and card above the whole window) or a bottom
// sheet (rising within the page area of the nearest navigator). Each answers a value, or none when
// dismissed: a click on the scrim, Esc, or dragging a sheet down.
//
//   auto answer = co_await kit::showDialog<int>(this, new QuantityForm);   // std::optional<int>
//   // inside QuantityForm: kit::Modal::of(this)->answer(42);  or  ->dismiss();
#pragma once

#include "kit/nav/navigator.h"
#include "kit/nav/tween.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>
#include <source_location>

namespace kit {

class Modal : public ModalLayer {
    Q_OBJECT
public:
    // The modal that holds w (w itself included), or null.
    static Modal* of(const QWidget* w);

    // Closes with a value (the awaited type), or with none. Later calls do nothing.
    template <typename T>
    void answer(T value) {
        if (auto* nav = Navigator::of(this)) nav->closePage(this, std::move(value));
    }
    void dismiss();

    QWidget* content() const { return content_; }
    // What the scrim is drawn with at full strength.
    static constexpr double kScrimAlpha = 0.32;

protected:
    Modal(QWidget* content, QWidget* parent);

    // The part that is not scrim: clicks outside it dismiss.
    virtual QWidget* panel() const = 0;
    void setScrim(double strength);
    double scrim() const { return scrim_; }

    void takeFocus() override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    Tween tween_;

private:
    QWidget* content_;
    double scrim_ = 0;
    bool pressedOnScrim_ = false;
};

// The card of a dialog; it carries the dialog's accessible role.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    explicit DialogCard(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class Dialog : public Modal {
    Q_OBJECT
public:
    // Takes ownership of content. The card is as wide as the content asks, within 280 to 560.
    explicit Dialog(QWidget* content, QWidget* parent = nullptr);
    DialogCard* card() const { return card_; }

    void enter() override;
    void leave(std::function<void()> done) override;

protected:
    QWidget* panel() const override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCard();
    void setOpacity(double opacity);

    DialogCard* card_;
};

// The panel of a sheet; it carries the sheet's accessible role.
class SheetPanel : public QWidget {
    Q_OBJECT
public:
    explicit SheetPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Sheet : public Modal {
    Q_OBJECT
public:
    // Takes ownership of content. heightFraction > 0: the content is that share of the page
    // area's height; otherwise the sheet is as tall as the content (at most 90 % of the area).
    Sheet(QWidget* content, double heightFraction, QWidget* parent = nullptr);
    SheetPanel* sheetPanel() const { return panel_; }
    QWidget* dragHandle() const { return handle_; }

    // A drag that ends further down than this share of the sheet's height dismisses it.
    static constexpr double kDismissShare = 0.25;

    void enter() override;
    void leave(std::function<void()> done) override;

protected:
    QWidget* panel() const override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanel();
    int restingHeight() const;
    void setOffset(int offset);

    SheetPanel* panel_;
    QWidget* handle_;
    double fraction_;
    int offset_ = 0;  // how far below its resting place the panel is
    std::optional<int> dragFrom_;
    int dragStartOffset_ = 0;
};

namespace detail {
Navigator* dialogNavigator(const QWidget* anchor);
Navigator* sheetNavigator(const QWidget* anchor);
}  // namespace detail

// Shows content in a dialog above the whole window (over the outermost navigator around anchor).
// Answers the value it was closed with, or none; none at once when anchor is in no navigator or
// its page has left (content is deleted then). The dialog (as the sheet below) closes with the
// page around anchor.
template <typename R>
QCoro::Task<std::optional<R>> showDialog(const QWidget* anchor, QWidget* content,
                                         std::source_location where = std::source_location::current()) {
    Navigator* nav = mayActFor(anchor, "showDialog", where) ? detail::dialogNavigator(anchor) : nullptr;
    if (!nav) {
        delete content;
        return detail::awaitAnswer<R>(detail::noAnswer());
    }
    auto* dialog = new Dialog(content);
    dialog->setOpener(anchor);
    return nav->push<R>(dialog, Transition::None, where);
}

// Shows content in a bottom sheet within the page area of the nearest navigator around anchor
// (the shell's page area for a page inside the shell).
template <typename R>
QCoro::Task<std::optional<R>> showSheet(const QWidget* anchor, QWidget* content, double heightFraction = 0,
                                        std::source_location where = std::source_location::current()) {
    Navigator* nav = mayActFor(anchor, "showSheet", where) ? detail::sheetNavigator(anchor) : nullptr;
    if (!nav) {
        delete content;
        return detail::awaitAnswer<R>(detail::noAnswer());
    }
    auto* sheet = new Sheet(content, heightFraction);
    sheet->setOpener(anchor);
    return nav->push<R>(sheet, Transition::None, where);
}

}  // namespace kit
