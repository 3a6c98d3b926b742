/*
 * Shows a modal form for the service address and applies its answer. ServerAddressForm starts with
 * the current address selected and the build default in its hint. It answers either the trimmed
 * typed text, once that passes the service-address check, or the empty string for "Use default".
 * askAndApply() passes that answer unchanged to server_address::use() and toasts any sentence that
 * comes back.
 */
#include "app/features/auth/server_dialog.h"

#include "app/core/api_client.h"
#include "app/core/server_address.h"
#include "app/widgets/common.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kServerFormWidth = 400;

// The dialog's content. Answers the trimmed text on Save and the empty text on "Use default".
class ServerAddressForm : public QWidget {
public:
    // current fills the field and fallback only labels the hint; neither is checked here.
    ServerAddressForm(const QString& current, const QString& fallback) {
        setWindowTitle(QStringLiteral("Server address"));
        setAccessibleName(windowTitle());
        setMinimumWidth(kServerFormWidth);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 16);
        layout->setSpacing(0);

        title_ = kit::ui::plainLabel(windowTitle(), this);
        layout->addWidget(title_);
        layout->addSpacing(16);

        field_ = new QLineEdit(current, this);
        field_->setObjectName(QStringLiteral("serverAddressField"));
        field_->setAccessibleName(windowTitle());
        field_->setPlaceholderText(QStringLiteral("https://shop.example.com"));
        field_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        layout->addWidget(field_);

        error_ = kit::ui::plainLabel({}, this);
        error_->setObjectName(QStringLiteral("serverAddressError"));
        error_->setWordWrap(true);
        error_->hide();
        layout->addSpacing(4);
        layout->addWidget(error_);

        hint_ = kit::ui::plainLabel(QStringLiteral("Default: ") + fallback, this);
        hint_->setWordWrap(true);
        layout->addSpacing(4);
        layout->addWidget(hint_);
        layout->addSpacing(20);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* useDefault = new QPushButton(QStringLiteral("Use default"), this);
        auto* save = new QPushButton(QStringLiteral("Save"), this);
        save->setDefault(true);
        buttons->addWidget(useDefault);
        buttons->addWidget(save);
        layout->addLayout(buttons);

        // "Use default" answers the empty string, the same value that Save sends for a cleared
        // field.
        connect(useDefault, &QPushButton::clicked, this, [this] { kit::Modal::of(this)->answer(QString()); });
        connect(save, &QPushButton::clicked, this, [this] { saveTyped(); });
        connect(field_, &QLineEdit::returnPressed, this, [this] { saveTyped(); });
        setFocusProxy(field_);
        field_->selectAll();

        restyle();
        ui::onThemeChanged(this, [this] { restyle(); });
    }

private:
    void saveTyped() {
        const QString text = field_->text().trimmed();
        // Nothing typed means the default, which the caller checks itself.
        if (!text.isEmpty() && !server_address::isServiceAddress(text)) {
            kit::ui::setPlainText(error_, server_dialog::kNoSchemeSentence);
            error_->show();
            // A change to a dynamic property restyles only after unpolish and polish, so a style
            // sheet keyed on "error" sees the new value.
            field_->setProperty("error", true);
            field_->style()->unpolish(field_);
            field_->style()->polish(field_);
            field_->setFocus();
            return;
        }
        kit::Modal::of(this)->answer(text);
    }

    void restyle() {
        const auto& t = ui::currentTheme();
        ui::setTextStyle(title_, 20, QFont::DemiBold, t.scheme.onSurface);
        ui::setTextStyle(hint_, 12, QFont::Normal, ui::secondaryTextColor());
        ui::setTextStyle(error_, 12, QFont::Normal, t.scheme.error);
    }

    QLabel* title_;
    QLineEdit* field_;
    QLabel* error_;
    QLabel* hint_;
};

// The guard is checked before the toast, so a context closed while the dialog or the address
// change was pending gets nothing. The container must outlive the whole task.
QCoro::Task<> askAndApply(QWidget* context, kit::Container* container) {
    auto shown = kit::pageGuard(context);
    auto* form = new ServerAddressForm(server_address::current(*container), api_client::defaultServerUrl());
    auto ask = common::showDialogDisposing<QString>(context, form, {});
    const std::optional<QString> answer = co_await std::move(ask);
    // A dismissed dialog yields no answer and returns before anything changes.
    if (!answer) co_return;
    auto applying = server_address::use(*container, *answer);
    // A sentence comes back only when the address was not kept, and the toast goes on the guarded
    // widget.
    const std::optional<QString> notKept = co_await std::move(applying);
    if (notKept && shown) toast::show(shown.get(), *notKept, true);
}

}  // namespace

namespace server_dialog {

// Public entry point that passes the container's address to the file-local coroutine and returns
// its task.
QCoro::Task<> showServerDialog(QWidget* context, kit::Container& container) {
    return askAndApply(context, &container);
}

}  // namespace server_dialog
