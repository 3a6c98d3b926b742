/*
 * Shows short messages through kit::showToast with a duration and kind chosen by error. It also
 * awaits a request that answers nothing, turning a service refusal into an error toast and false.
 */
#include "app/widgets/toast.h"

#include "kit/overlay/messages.h"

namespace toast {

void show(const QWidget* context, const QString& text, bool error, std::source_location where) {
    kit::showToast(context, text, error ? 4000 : 2000, error ? kit::MessageKind::Error : kit::MessageKind::Plain, where);
}

QCoro::Task<bool> answerOrToast(QWidget* page, QCoro::Task<> request) {
    auto shown = kit::pageGuard(page);
    kit::Outcome<void> outcome = co_await kit::outcomeOf(std::move(request));
    if (const auto refusal = outcome.failure<ApiException>()) {
        if (shown) show(shown.get(), refusal->message(), true);
        co_return false;
    }
    // Any failure other than ApiException goes on to the caller from here.
    outcome.rethrow();
    co_return true;
}

}  // namespace toast
