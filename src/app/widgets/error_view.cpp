/*
 * Builds the failure screen: a centred column of sign, title, message and retry button, held
 * mid-height by stretches above and below. Whether the failure counts as offline is decided once,
 * in the constructor, and picks both the title and the icon. restyle paints the icon, text colours
 * and retry icon from the current theme, and runs again on every theme change.
 */
#include "app/widgets/error_view.h"

#include "app/core/api_client.h"
#include "app/widgets/ui.h"
#include "kit/container/errors.h"
#include "kit/ui/labels.h"

#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 48;
constexpr int kTitleSize = 16;

}  // namespace

ErrorView::ErrorView(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), offline_(isOffline(error)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    auto* column = new QWidget(this);
    column->setMaximumWidth(ErrorView::kColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    icon_ = new QLabel(column);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedHeight(kIconSize);
    layout->addWidget(icon_);
    layout->addSpacing(12);

    title_ = kit::ui::plainLabel(offline_ ? QStringLiteral("You're offline") : QStringLiteral("Something went wrong"), column);
    title_->setObjectName(QStringLiteral("errorTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addSpacing(6);

    message_ = kit::ui::plainLabel(kit::errorText(error), column);
    message_->setObjectName(QStringLiteral("errorMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(message_);
    layout->addSpacing(20);

    retry_ = new QPushButton(QStringLiteral("Try again"), column);
    retry_->setProperty("role", QStringLiteral("outlined"));
    connect(retry_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) onRetry();
    });
    layout->addWidget(retry_);

    // The column takes the width up to its maximum; what is left goes to both sides alike.
    column->setObjectName(QStringLiteral("errorColumn"));
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Weight 1000 against 1 on each side gives the column nearly all the spare width up to its 420
    // maximum; past that, the two stretches split the remainder equally.
    row->addWidget(column, 1000);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

bool ErrorView::isOffline(std::exception_ptr error) {
    // The error is first unwrapped to its root, so an ApiException behind a provider's wrapper is
    // still recognised.
    error = kit::rootError(error);
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        // No status means no response arrived, which counts as offline; a failure that carries a
        // status is shown as an ordinary error.
        return !e.status().has_value();
    } catch (...) {
    }
    return false;
}

QString ErrorView::title() const { return title_->text(); }

QString ErrorView::message() const { return message_->text(); }

void ErrorView::restyle() {
    const auto& t = ui::currentTheme();
    const auto glyph = offline_ ? kit::ui::Icon::WifiOff : kit::ui::Icon::ErrorOutline;
    // The pixmap is drawn at the widget's device pixel ratio so it stays sharp on high-density
    // screens.
    icon_->setPixmap(kit::ui::iconPixmap(glyph, t.scheme.outline, kIconSize, devicePixelRatioF()));
    ui::setTextStyle(title_, kTitleSize, QFont::Bold, t.scheme.onSurface);
    ui::setTextStyle(message_, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor());
    retry_->setIcon(kit::ui::icon(kit::ui::Icon::Refresh, t.scheme.primary, 18));
    retry_->setIconSize(QSize(18, 18));
}
