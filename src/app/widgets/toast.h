// The client-wide short message, and the request whose refusal shows as one.
#pragma once

#include "app/core/api_client.h"
#include "kit/async/outcome.h"
#include "kit/nav/navigator.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <source_location>

class QWidget;

namespace toast {

// Cuts short the message showing and shows this one for 2 s, or for 4 s in the error colour.
// Nothing happens when the page has no place for messages or has left.
void show(const QWidget* context, const QString& text, bool error = false,
          std::source_location where = std::source_location::current());

// The answer of a request; a refusal of the service shows its sentence as an error toast on page
// (while the page is open) and answers none. Other failures go on to the caller.
//   auto request = ExpensesClient(container_).options();
//   const std::optional<ExpenseOptions> options = co_await toast::answerOrToast(this, std::move(request));
//   if (!shown || !options) co_return;
template <typename T>
QCoro::Task<std::optional<T>> answerOrToast(QWidget* page, QCoro::Task<T> request) {
    auto shown = kit::pageGuard(page);
    kit::Outcome<T> outcome = co_await kit::outcomeOf(std::move(request));
    if (const auto refusal = outcome.template failure<ApiException>()) {
        if (shown) show(shown.get(), refusal->message(), true);
        co_return std::nullopt;
    }
    outcome.rethrow();
    co_return outcome.take();
}
// The same for a request that answers nothing: true once it went through.
QCoro::Task<bool> answerOrToast(QWidget* page, QCoro::Task<> request);

}  // namespace toast
