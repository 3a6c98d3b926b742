// The pieces the help chat and the support console's pages share: the top bar, message bubbles in
// a list that scrolls to its end, the round send button, the composer's bar and a menu of entries.
#pragma once

#include "app/core/api_client.h"
#include "app/features/home/page_frame.h"
#include "kit/async/clock.h"
#include "kit/json/read.h"
#include "kit/nav/tween.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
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

// A scrolling column of messages with 12 pixels at its edges, kept by key: a message is added once,
// after those held, and its bubble is never built again. Widgets added as trailing stay below the
// bubbles (a typing line, suggestions).
//
// Only what shows is built: of a long history the newest few screens, and older bubbles as the
// reader scrolls up towards them (the view stays on the message it showed). Bubbles restyle
// themselves when the theme changes; a new one is built in the theme of the moment.
class ChatList : public QScrollArea {
    Q_OBJECT
public:
    using Build = std::function<ChatBubble*()>;
    struct Message {
        qint64 key = 0;
        Build build;
    };

    explicit ChatList(QWidget* parent = nullptr);

    // The bubble above every message (the help chat's welcome): shown once the oldest is built.
    void setLeading(ChatBubble* bubble);
    // Adds the messages whose keys are not held yet, in order after those held; answers how many.
    // The first messages of a list build only the newest few screens; later ones are built at once.
    int add(std::vector<Message> messages);
    bool contains(qint64 key) const { return keys_.contains(key); }
    // Messages held, built or not.
    int count() const { return int(entries_.size()); }
    // The bubbles built, in order, the leading one first while it shows.
    QList<ChatBubble*> bubbles() const;
    void addTrailing(QWidget* widget);
    // A bubble outside the messages (one of the trailing widgets holds it): fitted to the window
    // as the messages are, for as long as it lives.
    void fitAlso(ChatBubble* bubble);

    // Whether the reader is at the end (or on the way there): a new message then follows.
    bool atEnd() const;
    // After the next frame, when the list is on screen, glides to its end over 250 ms.
    void toBottom();
    // Scroll requests so far (for tests: a scroll is asked for, whether or not it moves).
    int scrollRequests() const { return scrollRequests_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        qint64 key = 0;
        Build build;
        ChatBubble* bubble = nullptr;
    };

    int rowOf(int index) const;
    void make(int index);
    // Builds older bubbles above those built, about `wanted` pixels of them, keeping the view on the
    // message it shows.
    void buildAbove(int wanted);
    // Builds older bubbles when the reader is near the top of what is built, or the view has room
    // for more; asked for on a later turn, not inside the scroll or the resize that found it.
    void fill();
    void fit(ChatBubble* bubble);

    QWidget* content_;
    QVBoxLayout* column_;
    ChatBubble* leading_ = nullptr;
    QWidget* leadingRow_ = nullptr;
    std::vector<Entry> entries_;
    QSet<qint64> keys_;
    QList<QPointer<ChatBubble>> others_;
    int firstBuilt_ = 0;  // entries before it are held but not built
    int builtHeight_ = 0;
    bool building_ = false;
    page_frame::RedrawSoon fillSoon_;
    int scrollRequests_ = 0;
    kit::Timer nextFrame_;
    kit::Tween glide_;
};

// A message of the user's own that the service did not take: its bubble on the right, and under
// it "Not sent" with a "Send again" button ("Sending…" while it goes again).
class UnsentMessage : public QWidget {
    Q_OBJECT
public:
    UnsentMessage(QString text, std::function<BubbleLook()> look, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    ChatBubble* bubble() const { return bubble_; }
    QPushButton* sendAgainButton() const { return again_; }
    // Whether it is on its way again.
    void setSending(bool sending);
    bool isSending() const { return sending_; }

private:
    void restyle();

    QString text_;
    ChatBubble* bubble_;
    QLabel* state_;
    QPushButton* again_;
    bool sending_ = false;
};

// The round, filled send button; while busy it is disabled and shows a small ring in place of
// its icon.
class SendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendButton(const QString& name, QWidget* parent = nullptr);
    void setName(const QString& name);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    kit::ui::ProgressRing* ring_;
    bool busy_ = false;
};

// The bar under a chat: the page's background with a thin line along its top.
class ComposerBar : public QWidget {
    Q_OBJECT
public:
    explicit ComposerBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What a page's body shows: a turning ring while nothing has loaded, the failed load with
// "Try again", or the page's content.
class PageBody : public QStackedWidget {
    Q_OBJECT
public:
    PageBody(QWidget* content, QWidget* parent = nullptr);
    void showLoading();
    // A new failure replaces the panel; the same one keeps it.
    void showError(std::exception_ptr error, std::function<void()> retry);
    void showContent();

private:
    QWidget* loading_;
    QWidget* error_;
    QWidget* content_;
    std::exception_ptr shown_;
};

// One load of a page: the answer read as a record, or what the loading view shows instead.
template <typename T>
struct Loaded {
    std::optional<T> value;
    std::exception_ptr failure;  // an ApiException, or the RecordError of an answer that does not read
};

// GET path and reads the answer with T::fromJson. A failure of the service or a malformed answer
// comes back in the result; anything else is thrown.
template <typename T>
QCoro::Task<Loaded<T>> fetchRecord(std::shared_ptr<ApiClient> api, QString path, ApiClient::Query query) {
    Loaded<T> loaded;
    try {
        const boost::json::object json = co_await api->get(path, query);
        loaded.value = T::fromJson(json);
    } catch (const ApiException&) {
        loaded.failure = std::current_exception();
    } catch (const kit::RecordError&) {
        loaded.failure = std::current_exception();
    }
    co_return loaded;
}

// What a composer keeps once the text `sent` has gone out: what was typed after it (without the
// blank that parted them), or everything when the sent text was edited meanwhile.
QString afterSent(const QString& now, const QString& sent);

// Entries of a page's menu; a disabled entry is shown but cannot be chosen.
struct MenuEntry {
    QString text;
    bool enabled = true;
};

// Shows the entries in a sheet over the page and answers the position of the one chosen, or none.
QCoro::Task<std::optional<int>> showMenu(const QWidget* anchor, QList<MenuEntry> entries);

}  // namespace chat_parts
