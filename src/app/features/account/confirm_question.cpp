/*
 * Asks a yes-or-no question in a modal dialog and gives back the answer through a coroutine.
 * confirmQuestionContent builds the content: the title, the wrapped message, and a row holding
 * "Cancel" and the action button. Cancel answers the surrounding kit::Modal with false and the
 * action button answers it with true. confirm waits on kit::showDialog and turns a dialog closed
 * with no answer into false.
 */
#include "app/features/account/confirm_question.h"

#include "app/widgets/ui.h"
#include "kit/overlay/modal.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace confirm_question {

namespace {

QWidget* confirmQuestionContent(const QString& action, const QString& message, const QString& title, bool danger) {
    auto* content = new QWidget;
    // The title is both the window title and the accessible name of the content.
    content->setWindowTitle(title);
    content->setAccessibleName(title);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto* heading = kit::ui::plainLabel(title, content);
    heading->setWordWrap(true);
    ui::setTextStyle(heading, 20, QFont::Bold, ui::currentTheme().scheme.onSurface);
    layout->addWidget(heading);
    auto* text = kit::ui::plainLabel(message, content);
    text->setWordWrap(true);
    ui::setTextStyle(text, 14, QFont::Normal, ui::secondaryTextColor());
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right, with Cancel placed before the action.
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    auto* confirm = new QPushButton(action, content);
    // A dangerous action keeps the usual button look, but its label is drawn in the error colour
    // at 14 px DemiBold.
    if (danger) ui::setTextStyle(confirm, 14, QFont::DemiBold, ui::currentTheme().scheme.error);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    // Each button looks up the modal from content when it is clicked, not when it is built.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { kit::Modal::of(content)->answer(false); });
    QObject::connect(confirm, &QPushButton::clicked, content, [content] { kit::Modal::of(content)->answer(true); });
    // Enter on a question that destroys something should not be the destruction.
    content->setFocusProxy(danger ? cancel : confirm);
    return content;
}

}  // namespace

QCoro::Task<bool> confirm(const QWidget* context, QString action, QString message, QString title, bool danger) {
    QWidget* content = confirmQuestionContent(action, message, title, danger);
    const std::optional<bool> answer = co_await kit::showDialog<bool>(context, content);
    // A dialog closed any other way gives no answer, which value_or turns into false.
    co_return answer.value_or(false);
}

}  // namespace confirm_question
