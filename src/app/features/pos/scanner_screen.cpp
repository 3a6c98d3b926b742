/*
 * Builds the scanner page: a barcode field, a result line hidden until the first answer, and a
 * Done button that closes the page through its navigator. Enter in the field runs submit, which
 * trims and clears the text and starts handle as a detached task. handle awaits the caller's
 * callback and shows its text, or the caught exception's text as an error. busy_ lets only one
 * code be handled at a time.
 */
#include "app/features/pos/scanner_screen.h"

#include "app/features/inventory/inventory_common.h"
#include "app/widgets/ui.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/nav/navigator.h"
#include "kit/ui/labels.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ScannerScreen::ScannerScreen(kit::Container&, OnCode onCode, QWidget* parent)
    : QWidget(parent), onCode_(std::move(onCode)) {
    inventory_common::setUpPage(this, QStringLiteral("Scan barcodes"));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(12);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Barcode"));
    field_->setAccessibleName(QStringLiteral("Barcode"));
    connect(field_, &QLineEdit::returnPressed, this, &ScannerScreen::submit);
    body->addWidget(field_);
    result_ = kit::ui::plainLabel(QString(), this);
    result_->setObjectName(QStringLiteral("scanResult"));
    result_->setWordWrap(true);
    result_->hide();
    body->addWidget(result_);
    body->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setProperty("role", QStringLiteral("filled"));
    connect(done, &QPushButton::clicked, this, [this] {
        if (auto* nav = kit::Navigator::of(this)) nav->closePage(this);
    });
    body->addWidget(done);
    layout->addLayout(body, 1);
    setFocusProxy(field_);
}

void ScannerScreen::submit() {
    // The field is emptied and refocused before the checks, so an empty code, or one entered while
    // an earlier code is still being handled, is dropped rather than queued.
    const QString code = field_->text().trimmed();
    field_->clear();
    field_->setFocus(Qt::OtherFocusReason);
    if (code.isEmpty() || busy_) return;
    kit::spawn(handle(code));
}

QCoro::Task<> ScannerScreen::handle(QString code) {
    auto alive = kit::aliveGuard(this);
    busy_ = true;
    std::optional<QString> message;
    QString failure;
    try {
        auto answer = onCode_(code);
        message = co_await std::move(answer);
    } catch (...) {
        failure = kit::errorText(std::current_exception());
    }
    // alive tells whether the page still exists after the await; if it was destroyed, none of its
    // members are touched.
    if (!alive) co_return;
    busy_ = false;
    if (message) {
        showResult(*message, false);
    } else {
        showResult(failure, true);
    }
}

void ScannerScreen::showResult(const QString& text, bool error) {
    // The text color and the background come from one ink: the theme's error color for failures
    // and a fixed color otherwise, with the background at 12% opacity; HexArgb keeps that alpha in
    // the style sheet.
    const QColor ink = error ? ui::currentTheme().scheme.error : QColor(0x16, 0xA3, 0x4A);
    result_->setText(text);
    result_->setProperty("error", error);
    result_->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 10px; padding: 10px 12px;"
                                          " font-weight: 600; }")
                               .arg(ink.name(), ui::withOpacity(ink, 0.12).name(QColor::HexArgb)));
    result_->show();
}
