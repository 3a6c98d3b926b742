/*
 * Builds forms: FormField wraps a control with a caption, optional trailing buttons, a hint and an
 * error line; the forms::bind functions keep a caller's draft variable in step with a control;
 * forms::Form gathers fields and error lines, validates the visible fields, moves focus to the
 * topmost failing one and spreads the service's field errors; FormPage is a scrolling page with a
 * save bar whose button runs save through the form's actions. A field's own check error outranks a
 * service error, and its hint shows only while no error does.
 */
#include "app/screens/form_page.h"

#include "app/core/money.h"
#include "app/screens/page_bar.h"
#include "app/widgets/ui.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/action.h"
#include "kit/ui/growing_text_input.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "kit/ui/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// ---- FormField

FormField::FormField(const QString& label, QWidget* control, const QString& key, QWidget* parent)
    : QWidget(parent), control_(control), key_(key) {
    // The column holds, in order, the caption, the control row, the hint and the error line;
    // addTrailing finds the row as item 1, so this order must not change.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    caption_ = kit::ui::plainLabel(label, this);
    caption_->setBuddy(control);
    layout->addWidget(caption_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    control->setParent(this);
    control->setAccessibleName(label);
    // Dropdowns stand as tall as the text fields beside them.
    if (qobject_cast<QComboBox*>(control)) control->setMinimumHeight(44);
    row->addWidget(control, 1);
    layout->addLayout(row);
    hint_ = kit::ui::plainLabel(QString(), this);
    hint_->setObjectName(QStringLiteral("fieldHint"));
    hint_->setWordWrap(true);
    hint_->hide();
    layout->addWidget(hint_);
    error_ = kit::ui::plainLabel(QString(), this);
    // Named "<key>Error" when the field has a key, so one field's error line can be found by name.
    error_->setObjectName(key.isEmpty() ? QStringLiteral("fieldError") : key + QStringLiteral("Error"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);
    // Focusing the field focuses its control.
    setFocusProxy(control);
    restyle();
    ui::onThemeChanged(this, [this] { restyle(); });
}

// The glyph is stored with the button so restyle can recolour the icon on each theme change;
// calling restyle here draws it at once.
QToolButton* FormField::addTrailingButton(char32_t glyph, const QString& name, std::function<void()> onPress) {
    auto* button = new QToolButton(this);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    connect(button, &QToolButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress) onPress();
    });
    addTrailing(button);
    trailing_.append({button, glyph});
    restyle();
    return button;
}

void FormField::addTrailing(QWidget* widget) {
    // Relies on the constructor's layout: item 1 of the field's column is the control row.
    static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(1)->layout())->addWidget(widget, 0, Qt::AlignVCenter);
}

void FormField::setLabel(const QString& label) {
    kit::ui::setPlainText(caption_, label);
    control_->setAccessibleName(label);
}

void FormField::setHint(const QString& hint) {
    kit::ui::setPlainText(hint_, hint);
    present();
}

// The last check error is cleared first, so a check that now passes removes it; a field without
// check always passes. The service error is left as it was.
bool FormField::validate() {
    checkError_.clear();
    if (check) {
        if (const std::optional<QString> failure = check()) checkError_ = *failure;
    }
    present();
    return checkError_.isEmpty();
}

void FormField::clearCheck() {
    checkError_.clear();
    present();
}

// Only the first sentence under the field's key is shown; a field with no key never shows a
// service error. Each call replaces the previous one.
void FormField::showServiceErrors(const ApiException::FieldErrors& errors) {
    const QStringList sentences = key_.isEmpty() ? QStringList() : errors.value(key_);
    serviceError_ = sentences.isEmpty() ? QString() : sentences.first();
    present();
}

QString FormField::errorText() const { return checkError_.isEmpty() ? serviceError_ : checkError_; }

// The hint hides while any error is shown and shows only when it has text.
void FormField::present() {
    const QString text = errorText();
    kit::ui::setPlainText(error_, text);
    error_->setVisible(!text.isEmpty());
    hint_->setVisible(text.isEmpty() && !hint_->text().isEmpty());
    forms::setErrorLook(control_, !text.isEmpty());
}

void FormField::restyle() {
    const auto& t = ui::currentTheme();
    ui::setTextStyle(caption_, 13, QFont::Medium, t.secondaryTextColor);
    ui::setTextStyle(hint_, 12, QFont::Normal, t.secondaryTextColor);
    ui::setTextStyle(error_, 12, QFont::Normal, t.scheme.error);
    for (const auto& [button, glyph] : std::as_const(trailing_)) button->setIcon(kit::ui::icon(glyph, t.secondaryTextColor, 22));
}

namespace forms {

// ---- Binding

void bind(QLineEdit* field, QString& text) {
    // Each bind holds a reference to the caller's variable for as long as the control lives, so
    // that variable must outlive the control.
    text = field->text();
    QObject::connect(field, &QLineEdit::textChanged, field, [&text](const QString& now) { text = now; });
}

void bind(QLineEdit* field, std::optional<double>& number) {
    number = readNumber(field->text());
    QObject::connect(field, &QLineEdit::textChanged, field, [&number](const QString& now) { number = readNumber(now); });
}

void bind(kit::ui::GrowingTextInput* field, QString& text) {
    text = field->text();
    QObject::connect(field, &kit::ui::GrowingTextInput::textChanged, field, [&text](const QString& now) { text = now; });
}

// Invalid item data gives none. activated fires only on the user's choice, not when code changes
// the index.
void bind(QComboBox* box, std::optional<qint64>& id) {
    const auto read = [box, &id] {
        const QVariant data = box->currentData();
        id = data.isValid() ? std::optional<qint64>(data.toLongLong()) : std::nullopt;
    };
    // A box filled again later keeps what it was given: only the user's choice changes the draft.
    if (box->currentIndex() >= 0) read();
    QObject::connect(box, &QComboBox::activated, box, read);
}

void bind(kit::ui::ToggleSwitch* toggle, bool& on) {
    on = toggle->isChecked();
    QObject::connect(toggle, &kit::ui::ToggleSwitch::toggled, toggle, [&on](bool now) { on = now; });
}

// While the text equals what was shown, the draft holds the exact loaded value rather than a
// reread of the formatted text, so any rounding in that text never changes the draft.
void bindLoaded(QLineEdit* field, std::optional<double>& number, std::optional<double> loaded) {
    const QString shown = loaded ? money::formatQuantity(*loaded) : QString();
    field->setText(shown);
    number = loaded;
    QObject::connect(field, &QLineEdit::textChanged, field, [&number, loaded, shown](const QString& now) {
        number = now == shown ? loaded : readNumber(now);
    });
}

std::optional<double> readNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Unpolishing and repolishing makes style sheet rules on the "error" property apply again; the
// early return skips that when nothing changed.
void setErrorLook(QWidget* control, bool error) {
    const QString value = error ? QStringLiteral("true") : QStringLiteral("false");
    if (control->property("error").toString() == value) return;
    control->setProperty("error", value);
    control->style()->unpolish(control);
    control->style()->polish(control);
}

// ---- Form

Form::Form(QWidget* page) : QObject(page), page_(page), actions_(new kit::ui::Actions(this)) {}

FormField* Form::add(FormField* field) {
    fields_.append(field);
    return field;
}

void Form::addLine(const QString& key, QLabel* line, QWidget* look) { lines_.append({key, line, look}); }

// Every visible field is checked, not only up to the first failure. Hidden fields have their check
// error cleared, so an old error does not show again when they reappear. Focus goes to the failing
// field highest on the page, the leftmost among ties: if fields at y 200 and y 40 fail, the one at
// 40 gets it.
bool Form::validate() {
    bool ok = true;
    FormField* first = nullptr;
    QPoint firstAt;
    const auto above = [](QPoint a, QPoint b) { return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()); };
    for (const QPointer<FormField>& field : std::as_const(fields_)) {
        if (!field) continue;
        if (!field->isVisibleTo(page_)) {
            field->clearCheck();
            continue;
        }
        if (!field->validate()) {
            ok = false;
            const QPoint at = field->mapTo(page_, QPoint());
            if (!first || above(at, firstAt)) {
                first = field;
                firstAt = at;
            }
        }
    }
    if (first) first->control()->setFocus(Qt::OtherFocusReason);
    return ok;
}

// Deleted fields are dropped first, so the loop can use every remaining one. Lines whose label is
// gone are skipped; a key with no sentences hides its line and clears its error look.
void Form::showErrors(const ApiException::FieldErrors& errors) {
    errors_ = errors;
    fields_.removeAll(QPointer<FormField>());
    for (const QPointer<FormField>& field : std::as_const(fields_)) field->showServiceErrors(errors_);
    for (const Line& entry : std::as_const(lines_)) {
        if (!entry.line) continue;
        const QStringList sentences = errors_.value(entry.key);
        kit::ui::setPlainText(entry.line, sentences.isEmpty() ? QString() : sentences.first());
        entry.line->setVisible(!sentences.isEmpty());
        if (entry.look) setErrorLook(entry.look, !sentences.isEmpty());
    }
}

// A button deleted later makes Enter do nothing.
void Form::submitOnEnter(QLineEdit* field, QAbstractButton* button) {
    QPointer<QAbstractButton> target(button);
    connect(field, &QLineEdit::returnPressed, this, [this, target] {
        if (target) actions_->trigger(target);
    });
}

// Wraps the void request so that finishing gives true; when the typed send yields no value, the
// result is false.
QCoro::Task<bool> Form::send(QCoro::Task<> request) {
    auto wrapped = [](QCoro::Task<> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    }(std::move(request));
    std::optional<bool> sent = co_await send<bool>(std::move(wrapped));
    co_return sent.value_or(false);
}

}  // namespace forms

// ---- FormPage

FormPage::FormPage(const QString& title, const QString& saveName, QWidget* parent) : QWidget(parent) {
    // The page's layout comes from the bar set-up: the scrolling body in the middle, stretched,
    // and the save bar last.
    bar_ = page_bar::setUpPage(this, title);
    form_ = new forms::Form(this);

    auto* scroll = ui::plainScrollArea(this);
    body_ = new QWidget(scroll);
    body_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(16, 8, 16, 16);
    column_->setSpacing(12);
    scroll->setWidget(body_);
    content_ = scroll;
    layout()->addWidget(scroll);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(scroll, 1);

    saveBar_ = new QWidget(this);
    saveBar_->setObjectName(QStringLiteral("saveBar"));
    auto* bottom = new QVBoxLayout(saveBar_);
    bottom->setContentsMargins(16, 8, 16, 16);
    save_ = new QPushButton(saveBar_);
    save_->setObjectName(saveName);
    save_->setProperty("role", QStringLiteral("filled"));
    bottom->addWidget(save_);
    layout()->addWidget(saveBar_);

    // The "Saving…" text shows only while the actions run and savingFromPress_ is set; otherwise
    // the idle text stays.
    actions()->bind(save_, [this] { return save(); });
    connect(actions(), &kit::ui::Actions::runningChanged, this, [this](bool running) {
        savingShown_ = running && savingFromPress_;
        showSaveText();
    });
}

kit::ui::Actions* FormPage::actions() const { return form_->actions(); }

// Afterwards body_ and column_ are null, so addField needs a layout given to it.
void FormPage::setContent(QWidget* content) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    delete column->replaceWidget(content_, content);  // the scrolling column's place in the layout
    column->setStretchFactor(content, 1);
    content_->hide();
    // Hidden now and deleted later, by the event loop.
    content_->deleteLater();
    content_ = content;
    body_ = nullptr;
    column_ = nullptr;
}

// A line edit's Enter triggers the save button.
FormField* FormPage::addField(const QString& label, QWidget* control, const QString& key, QVBoxLayout* layout) {
    QVBoxLayout* into = layout ? layout : column_;
    auto* field = new FormField(label, control, key, into->parentWidget());
    into->addWidget(field);
    form_->add(field);
    if (auto* line = qobject_cast<QLineEdit*>(control)) form_->submitOnEnter(line, save_);
    return field;
}

void FormPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Tab order is set again on every show, following the layout's current order.
    kit::ui::orderTabsAsLaidOut(this);
}

void FormPage::setSaveText(const QString& idle) {
    idleText_ = idle;
    showSaveText();
}

void FormPage::showSaving() {
    savingShown_ = true;
    showSaveText();
}

bool FormPage::saving() const { return savingShown_; }

// The accessible name follows the visible text.
void FormPage::showSaveText() {
    const QString text = savingShown_ ? QStringLiteral("Saving…") : idleText_;
    save_->setText(text);
    save_->setAccessibleName(text);
}

void FormPage::saveDone(const std::optional<QString>& message, const QString& fallback) {
    // Asked while the save's work runs: the group keeps the button disabled once it has ended.
    save_->setEnabled(false);
    // Shows the fallback when no message is given.
    toast::show(this, message.value_or(fallback));
}
