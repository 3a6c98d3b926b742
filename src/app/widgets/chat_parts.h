// The pieces the help chat and the support console's pages share: the top bar, message bubbles in
// a column anchored at its end, the round send button and the composer's bar.
#pragma once

#include "kit/ui/keyed_column.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
class Actions;
class ElidedLabel;
class ProgressRing;
}  // namespace kit::ui

namespace chat_parts {

// Icons of the Material font that the icon table does not name.
inline constexpr char32_t kSendGlyph = 0xe163;

// An icon button of a top bar: the glyph in the bar's colour, named and tipped by what it does.
QToolButton* barButton(char32_t glyph, const QString& name, QWidget* parent = nullptr);

// A page's top bar: an optional back arrow, a title cut to one line with an optional second line
// in small muted text under it, then the actions.
class TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(const QString& title, bool withBack, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Hidden while empty.
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    void addAction(QWidget* action);
    QToolButton* backButton() const { return back_; }

signals:
    void backPressed();

private:
    void restyle();

    QToolButton* back_ = nullptr;
    kit::ui::ElidedLabel* title_;
    kit::ui::ElidedLabel* subtitle_;
    QHBoxLayout* row_;
};

// How a bubble looks. An invalid border colour draws none.
struct BubbleLook {
    QColor background;
    QColor text;
    QColor border;
    QColor label;
    int bodySize = 14;
    Qt::Alignment placement = Qt::AlignLeft;
};

// One message: an optional label above the body, both plain text, the body selectable with the
// mouse; radius 14, 12 by 8 inside. Its look is asked again when the theme changes.
class ChatBubble : public QWidget {
    Q_OBJECT
public:
    ChatBubble(const QString& label, const QString& body, std::function<BubbleLook()> look, QWidget* parent = nullptr);

    // Another look (the row shows a message of another kind).
    void setLook(std::function<BubbleLook()> look);

    QString label() const;
    void setLabel(const QString& label);
    QString body() const;
    void setBody(const QString& body);
    const BubbleLook& look() const { return look_; }
    Qt::Alignment placement() const { return look_.placement; }
    // The widest the bubble may be (the list keeps it at 80 % of the window's width).
    void setWidthLimit(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    std::function<BubbleLook()> lookOf_;
    BubbleLook look_;
    QLabel* label_;
    QLabel* body_;
    int widthLimit_ = 480;
};

// One row of a chat's column, as it shows: a message of the service, the welcome above them, or a
// message of the user's own that the service did not take (marked "Not sent" with "Send again",
// or "Sending…" while it goes again).
struct ChatRow {
    enum class Mark { None, NotSent, Sending };
    QString id;    // kept by it: "m" and the message's id for the service's messages
    QString kind;  // what the page's look is asked for ("customer", "agent", "system", ...)
    QString label;
    QString body;
    Mark mark = Mark::None;

    const QString& key() const { return id; }
    bool operator==(const ChatRow&) const = default;
};

// How a page draws a kind of message.
using LookOf = std::function<BubbleLook(const QString& kind)>;

// One row's widget: the bubble placed as its look says, at most 80 % of the window's width, 12
// pixels from the list's edges; under a message not sent, its state and "Send again".
class ChatRowView : public QWidget {
    Q_OBJECT
public:
    // bindSendAgain is given the "Send again" button once it is made (the first time a message not
    // sent shows in this row).
    ChatRowView(LookOf lookOf, std::function<void(QAbstractButton*)> bindSendAgain, QWidget* parent = nullptr);

    void showRow(const ChatRow& row);
    ChatBubble* bubble() const { return bubble_; }
    // Null until a message not sent has shown here.
    QAbstractButton* sendAgainButton() const;
    // "Not sent" or "Sending…"; empty for a message the service has.
    QString state() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeMarkLine();
    void restyleMark();

    LookOf lookOf_;
    std::function<void(QAbstractButton*)> bindSendAgain_;
    QString kind_;
    ChatRow::Mark mark_ = ChatRow::Mark::None;
    QHBoxLayout* line_;
    ChatBubble* bubble_;
    QWidget* markLine_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* again_ = nullptr;
};

using ChatColumn = kit::ui::KeyedColumn<ChatRow, ChatRowView>;

// A chat's column: anchored at its end (a reader at the end sees what comes, one who scrolled up
// stays where they read), the rows near the view built, 12 pixels above the first and below the
// last (the page's footer, when it sets one, takes the bottom edge).
ChatColumn* makeChatColumn(LookOf lookOf, std::function<void(QAbstractButton*)> bindSendAgain, QWidget* parent = nullptr);

// The round, filled send button. Bound to a group of actions (kit/ui/action.h), it is disabled
// while the group runs; showBusyOf(group) shows a small ring in place of its icon meanwhile.
class SendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendButton(const QString& name, QWidget* parent = nullptr);
    void setName(const QString& name);
    void showBusyOf(const kit::ui::Actions* group);
    bool isBusy() const;
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    kit::ui::ProgressRing* ring_;
    QPointer<const kit::ui::Actions> busyOf_;
};

// The bar under a chat: the page's background with a thin line along its top.
class ComposerBar : public QWidget {
    Q_OBJECT
public:
    explicit ComposerBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What a composer keeps once the text `sent` has gone out: what was typed after it (without the
// blank that parted them), or everything when the sent text was edited meanwhile.
QString afterSent(const QString& now, const QString& sent);

}  // namespace chat_parts
