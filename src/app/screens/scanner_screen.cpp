/*
 * Runs a barcode entry page where each submitted code goes through the caller's callback, one at a
 * time. onSubmitted trims and clears the field, then starts handle inside the single-run handling_
 * group. handle awaits the callback's task, turns its value or failure into a result, gives haptic
 * feedback and returns focus to the field. showResult records whether the result is an error, and
 * restyle repaints every themed piece from that flag. restyle also runs at construction and on
 * each theme change.
 */
#include "app/screens/scanner_screen.h"

#include "app/widgets/pos_fields.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/nav/navigator.h"
#include "kit/ui/action.h"
#include "kit/ui/icon_line_edit.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "platform/feedback.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Cap on the centred column's width; on wide windows the side stretches take the remaining space.
constexpr int kScannerColumnWidth = 520;
constexpr int kScannerIconSize = 96;
constexpr char32_t kCodeGlyph = 0xe86f;         // "code" of the icon font

// The text form of what the callback raised: a plain text shows as itself.
QString scanFailureText(std::exception_ptr error) {
    // The failure is rethrown only to look at its type. A thrown QString is shown word for word,
    // and any other type goes to kit::errorText with the same pointer.
    try {
        std::rethrow_exception(error);
    } catch (const QString& text) {
        return text;
    } catch (...) {
        return kit::errorText(error);
    }
}

// The callback's answer; what it raises, even before its task is made, is the task's failure.
QCoro::Task<QString> scanAnswer(ScannerScreen::OnCode callback, QString code) {
    // Calling the callback inside this coroutine's body makes a synchronous throw into the task's
    // failure. Without this, the throw would leave handle before outcomeOf could catch it.
    QCoro::Task<QString> answer = callback(std::move(code));
    co_return co_await std::move(answer);
}

}  // namespace

ScannerScreen::ScannerScreen(kit::Container&, OnCode onCode, QWidget* parent)
    : QWidget(parent), onCode_(std::move(onCode)), handling_(new kit::ui::Actions(this)) {
    setObjectName(QStringLiteral("scannerScreen"));
    setWindowTitle(QStringLiteral("Scan barcodes"));
    setProperty("role", QStringLiteral("page"));
    // Without this attribute, a plain QWidget does not paint a style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    barLayout->setSpacing(8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("back"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setToolTip(QStringLiteral("Back"));
    back->setIconSize({24, 24});
    back->setFixedSize(44, 44);
    barLayout->addWidget(back);
    auto* barTitle = new QLabel(QStringLiteral("Scan barcodes"), bar);
    barTitle->setObjectName(QStringLiteral("topBarTitle"));
    barLayout->addWidget(barTitle, 1);
    page->addWidget(bar);

    auto* column = new QWidget(this);
    column->setMaximumWidth(kScannerColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    icon_ = new QLabel(column);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedHeight(kScannerIconSize);
    layout->addWidget(icon_);
    layout->addSpacing(4);
    title_ = new QLabel(QStringLiteral("Scan with your barcode scanner"), column);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    hint_ = new QLabel(QStringLiteral("Point the scanner at the barcode, or type the code and press Enter. "
                                      "Keep scanning: each item is added."),
                       column);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    layout->addWidget(hint_);
    layout->addSpacing(12);

    field_ = new kit::ui::IconLineEdit(column);
    field_->setObjectName(QStringLiteral("barcode"));
    // Prediction and auto-uppercase are turned off so typed or scanned codes reach the field as
    // entered.
    field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    layout->addWidget(pos_fields::labelled(QStringLiteral("Barcode"), field_));

    result_ = new ui::CardFrame(column);
    result_->setObjectName(QStringLiteral("scanResult"));
    result_->setRadius(12);
    auto* resultLayout = new QHBoxLayout(result_);
    resultLayout->setContentsMargins(16, 12, 16, 12);
    resultLayout->setSpacing(12);
    resultIcon_ = new QLabel(result_);
    resultIcon_->setFixedSize(24, 24);
    resultLayout->addWidget(resultIcon_, 0, Qt::AlignTop);
    resultText_ = kit::ui::plainLabel(QString(), result_);
    resultText_->setObjectName(QStringLiteral("scanResultText"));
    resultText_->setWordWrap(true);
    resultLayout->addWidget(resultText_, 1);
    // The result panel stays hidden until the first code is answered, which matches resultText()
    // being empty until then.
    result_->hide();
    layout->addWidget(result_);
    layout->addStretch(1);

    done_ = new QPushButton(QStringLiteral("Done"), column);
    done_->setObjectName(QStringLiteral("done"));
    done_->setProperty("role", QStringLiteral("filled"));
    // Keeps Done from becoming an auto-default button, so Enter is left to the field's
    // returnPressed.
    done_->setAutoDefault(false);
    layout->addWidget(done_);

    // The 1 : 100 : 1 stretches centre the column; its maximum width limits how far it grows.
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(column, 100);
    middle->addStretch(1);
    page->addLayout(middle, 1);

    // Enter from a keyboard-like scanner submits the code. Done and Back both leave through
    // close(), which goes through the navigator.
    connect(field_, &QLineEdit::returnPressed, this, &ScannerScreen::onSubmitted);
    connect(done_, &QPushButton::clicked, this, &ScannerScreen::close);
    connect(back, &QToolButton::clicked, this, &ScannerScreen::close);
    setFocusProxy(field_);
    // Paints the themed parts once now, then again on each theme change.
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

// Wraps a ready text as a task, for callbacks that have their answer without waiting.
QCoro::Task<QString> ScannerScreen::answered(QString text) { co_return text; }

QString ScannerScreen::resultText() const { return resultText_->text(); }

// True from a submitted code's start until handle finishes, including while the callback's task is
// pending.
bool ScannerScreen::isHandling() const { return handling_->running(); }

void ScannerScreen::onSubmitted() {
    const QString code = field_->text().trimmed();
    // Clearing comes first, so the field is empty for the next scan even when this code is dropped
    // or blank. A blank code starts nothing and shows no result.
    field_->clear();
    // A code that comes while the one before is handled is dropped: the group is running.
    if (!code.isEmpty()) handling_->run([this, code] { return handle(code); });
}

QCoro::Task<> ScannerScreen::handle(QString code) {
    // The guard is tested only after the await: closing the page while the callback runs makes
    // handle return without touching widgets.
    auto shown = kit::pageGuard(this);
    // A copy: the callback may close the page, and its answer may come after that.
    const OnCode callback = onCode_;
    QCoro::Task<QString> task = scanAnswer(callback, code);
    // outcomeOf collects either the answer or the thrown failure, so neither escapes the handling
    // group. The error is read before take().
    kit::Outcome<QString> handled = co_await kit::outcomeOf(std::move(task));
    const std::exception_ptr failure = handled.error();
    const std::optional<QString> answer = handled.take();
    if (!shown) co_return;
    // Success and failure feel different: a medium haptic plus a click for an answer, a heavy
    // haptic alone for a failure.
    if (answer) {
        platform::feedback().haptic(platform::Haptic::Medium);
        platform::feedback().click();
        showResult(*answer, false);
    } else {
        platform::feedback().haptic(platform::Haptic::Heavy);
        showResult(scanFailureText(failure), true);
    }
    // Focus goes back to the field after each result, so the next scan is typed into it.
    field_->setFocus(Qt::OtherFocusReason);
}

void ScannerScreen::showResult(const QString& text, bool error) {
    // The flag must be set before restyle, which chooses the panel's colour and icon from it.
    resultError_ = error;
    resultText_->setText(text);
    result_->setAccessibleName(text);
    result_->show();
    restyle();
}

void ScannerScreen::close() {
    kit::Navigator::close(this);
}

void ScannerScreen::restyle() {
    const auto& t = ui::currentTheme();
    // Pixmaps are rendered at the widget's device pixel ratio, so the icons stay sharp on
    // high-density screens.
    const qreal ratio = devicePixelRatioF();
    icon_->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::QrCodeScanner, t.scheme.primary, kScannerIconSize, ratio));
    ui::setTextStyle(title_, 22, QFont::DemiBold, t.scheme.onSurface);
    ui::setTextStyle(hint_, 14, QFont::Normal, t.secondaryTextColor);
    // The back button is found by its object name because no member holds it; a missing button is
    // simply skipped.
    if (auto* back = findChild<QToolButton*>(QStringLiteral("back"))) back->setIcon(kit::ui::icon(kit::ui::Icon::ArrowBack, t.scheme.onSurface, 24));
    field_->setLeadingIcon(kit::ui::icon(kCodeGlyph, t.secondaryTextColor, 20));
    // An error shows in the theme's error colour and success in the fixed kSuccess green; the icon
    // and text are white on both.
    result_->setBackground(resultError_ ? t.scheme.error : kSuccess);
    resultIcon_->setPixmap(kit::ui::iconPixmap(resultError_ ? kit::ui::Icon::Error : kit::ui::Icon::CheckCircle, Qt::white, 24, ratio));
    ui::setTextStyle(resultText_, 15, QFont::DemiBold, Qt::white);
}
