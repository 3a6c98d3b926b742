/*
 * Builds the two modal questions of the back office on one shared frame. questionFrame lays out a
 * wrapped title, the caller's body and a right-aligned Cancel and confirming row, and hands back
 * the three widgets. confirm and askText then connect both buttons to whichever kit::Modal holds
 * the content and await a dialog helper. Each turns a dismissal into a plain result: false for
 * confirm, none for askText.
 */
#include "app/screens/questions.h"

#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "kit/overlay/modal.h"
#include "kit/ui/button_support.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace questions {

namespace {

// Lower bound on the content's width, so even a one-word title and message give a box at least
// this wide; longer texts wrap inside the labels.
constexpr int kQuestionWidth = 360;

// The frame of both questions: the title, what goes between, then "Cancel" and the confirming button.
struct QuestionParts {
    QWidget* content;
    QPushButton* cancel;
    QPushButton* confirm;
};

// The confirming button comes last in the row, after a stretch, so both buttons sit at the right
// edge. Every widget made here is a child of the returned content, which owns them.
QuestionParts questionFrame(const QString& title, QWidget* body, const QString& confirmText, bool danger) {
    auto* content = new QWidget;
    content->setWindowTitle(title);
    content->setAccessibleName(title);
    content->setMinimumWidth(kQuestionWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto* heading = kit::ui::plainLabel(title, content);
    heading->setObjectName(QStringLiteral("questionTitle"));
    heading->setWordWrap(true);
    ui::styleText(heading, 20, QFont::Bold, [] { return ui::currentTheme().scheme.onSurface; });
    layout->addWidget(heading);
    // Reparenting hands the caller's body to the content, so it is deleted together with the
    // question.
    body->setParent(content);
    layout->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    // Only the visible text is escaped; the accessible name on the next line keeps confirmText
    // exactly as given.
    auto* confirm = new QPushButton(kit::ui::button_support::escape(confirmText), content);
    confirm->setAccessibleName(confirmText);
    confirm->setDefault(true);
    // With danger, the error colour is applied now and again on each theme change. The hook is
    // registered against the confirm button, so the colour follows a theme switch while the
    // question is open.
    if (danger) {
        const auto paint = [confirm] {
            const auto& s = ui::currentTheme().scheme;
            confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(s.error.name()));
        };
        paint();
        ui::onThemeChanged(confirm, paint);
    }
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    return {content, cancel, confirm};
}

}  // namespace

QCoro::Task<bool> confirm(const QWidget* context, QString confirmText, QString message, QString title, bool danger) {
    auto* text = kit::ui::plainLabel(message);
    text->setObjectName(QStringLiteral("questionMessage"));
    text->setWordWrap(true);
    ui::styleText(text, ui::kBodyTextSize + 1, QFont::Normal, ui::secondaryTextColor);
    const QuestionParts parts = questionFrame(title, text, confirmText, danger);
    // The content is the connection context, so both connections end with it. If Modal::of finds
    // no modal around the content, a click does nothing.
    QObject::connect(parts.cancel, &QPushButton::clicked, parts.content, [content = parts.content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(false);
    });
    QObject::connect(parts.confirm, &QPushButton::clicked, parts.content, [content = parts.content] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(true);
    });
    parts.content->setFocusProxy(parts.confirm);
    // A dismissal gives none, which value_or turns into false. Cancel and dismissing therefore
    // both read as "no".
    const std::optional<bool> answer = co_await kit::showDialog<bool>(context, parts.content);
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QString>> askText(const QWidget* context, QString confirmText, QString title, QString label) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* caption = kit::ui::plainLabel(label, body);
    ui::styleText(caption, 12, QFont::Medium, ui::secondaryTextColor);
    layout->addWidget(caption);
    auto* field = new kit::ui::GrowingTextInput(body);
    field->setObjectName(QStringLiteral("questionField"));
    field->setMinLines(1);
    field->setMaxLines(3);
    field->setAccessibleName(label);
    field->editor()->setAccessibleName(label);
    layout->addWidget(field);

    const QuestionParts parts = questionFrame(title, body, confirmText, false);
    // Cancel dismisses rather than answering an empty text, so the result is none and not "".
    QObject::connect(parts.cancel, &QPushButton::clicked, parts.content, [content = parts.content] {
        if (auto* modal = kit::Modal::of(content)) modal->dismiss();
    });
    QObject::connect(parts.confirm, &QPushButton::clicked, parts.content, [content = parts.content, field] {
        auto* modal = kit::Modal::of(content);
        if (!modal) return;
        // Trimming decides blankness: "  ok \n" is answered as "ok", while "   " dismisses just
        // like Cancel.
        const QString text = field->text().trimmed();
        if (text.isEmpty()) {
            modal->dismiss();
        } else {
            modal->answer(text);
        }
    });
    // Focusing the question focuses the field's editor, so typing can start at once.
    parts.content->setFocusProxy(field->editor());
    // The field and its document belong to the content; nothing else outlives the question.
    const QList<QObject*> owned;
    auto question = common::showDialogDisposing<QString>(context, parts.content, owned);
    std::optional<QString> answer = co_await std::move(question);
    // An empty answer is turned into none as well, so the caller gets either a non-empty text or
    // none.
    if (answer && answer->isEmpty()) answer.reset();
    co_return answer;
}

}  // namespace questions
