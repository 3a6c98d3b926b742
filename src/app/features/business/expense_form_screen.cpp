#include "app/features/business/expense_form_screen.h"

#include "app/screens/page_bar.h"
#include "app/widgets/image_picker_dialog.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"

#include "app/business/expenses_client.h"
#include "app/core/auth_controller.h"
#include "app/features/business/account_parts.h"
#include "app/models/session.h"
#include "app/widgets/section_card.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/json/read.h"
#include "kit/nav/answer.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/image_view.h"
#include "kit/ui/labels.h"
#include "kit/ui/tap_card.h"
#include "platform/platform_services.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char32_t kGalleryGlyph = 0xe413;       // photo_library
constexpr int kPhotoShownWidth = 1200;            // the widest the photo box draws it

QColor formInk() { return ui::currentTheme().scheme.onSurface; }

// The picked photo, cropped to fill its box with rounded corners.
class ReceiptPhoto : public QWidget {
public:
    explicit ReceiptPhoto(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("receiptPhoto")); }
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!image_.isNull()) kit::ui::paintImage(painter, QRectF(rect()), image_, 16, kit::ui::ImageFit::Cover);
    }

private:
    QImage image_;
};

// A day between the first of January 2020 and today, starting at the one given.
QWidget* datePickerContent(QDate day) {
    auto* content = new QWidget;
    content->setAccessibleName(QStringLiteral("Expense date"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 12);
    auto* calendar = new QCalendarWidget(content);
    calendar->setObjectName(QStringLiteral("expenseCalendar"));
    calendar->setMinimumDate(QDate(2020, 1, 1));
    calendar->setMaximumDate(kit::now().toLocalTime().date());
    calendar->setSelectedDate(day);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    auto* ok = new QPushButton(QStringLiteral("OK"), content);
    ok->setProperty("role", QStringLiteral("filled"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->dismiss();
    });
    const auto pick = [content, calendar] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(calendar->selectedDate());
    };
    QObject::connect(ok, &QPushButton::clicked, content, pick);
    QObject::connect(calendar, &QCalendarWidget::activated, content, pick);
    content->setFocusProxy(calendar);
    return content;
}

std::optional<qint64> firstCashAccount(const QList<AccountOption>& accounts) {
    for (const AccountOption& a : accounts) {
        if (a.type == u"cash") return a.id;
    }
    if (!accounts.isEmpty()) return accounts.first().id;
    return std::nullopt;
}

void fillBox(QComboBox* box, const QList<std::pair<qint64, QString>>& options, std::optional<qint64> chosen) {
    box->clear();
    for (const auto& [id, name] : options) box->addItem(name, QVariant::fromValue(id));
    box->setCurrentIndex(chosen ? box->findData(QVariant::fromValue(*chosen)) : -1);
}

}  // namespace

ExpenseFormScreen::ExpenseFormScreen(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), date_(kit::now().toLocalTime()) {
    page_bar::setUpPage(this, QStringLiteral("Record expense"));

    auto* scroll = ui::plainScrollArea(this);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    column->addWidget(makePhotoBox());

    amount_ = addLine(body, QStringLiteral("Amount"), QStringLiteral("amount"));
    account_parts::keepDecimalDigits(amount_);
    const auto paintAmount = [field = amount_] { ui::setTextStyle(field, 22, QFont::ExtraBold, formInk()); };
    paintAmount();
    ui::onThemeChanged(amount_, paintAmount);

    categoryBox_ = new QComboBox;
    categoryBox_->setObjectName(QStringLiteral("expenseCategory"));
    categoryBox_->setPlaceholderText(QStringLiteral("Choose"));
    const auto category = account_parts::labelled(QStringLiteral("Category"), categoryBox_, QStringLiteral("expense_category_id"), body);
    errorLines_.append({QStringLiteral("expense_category_id"), categoryBox_, category.error});
    column->addWidget(category.box);
    connect(categoryBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = categoryBox_->itemData(index);
        category_ = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });

    accountBox_ = new QComboBox;
    accountBox_->setObjectName(QStringLiteral("expenseAccount"));
    accountBox_->setPlaceholderText(QStringLiteral("Choose"));
    const auto account = account_parts::labelled(QStringLiteral("Paid from"), accountBox_, QStringLiteral("money_account_id"), body);
    errorLines_.append({QStringLiteral("money_account_id"), accountBox_, account.error});
    column->addWidget(account.box);
    connect(accountBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = accountBox_->itemData(index);
        account_ = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });

    column->addWidget(makeDateRow());
    payee_ = addLine(body, QStringLiteral("Paid to (e.g. Total filling station)"), QStringLiteral("payee"));
    description_ = addLine(body, QStringLiteral("What for"), QStringLiteral("description"));
    reference_ = addLine(body, QStringLiteral("Transfer reference (optional)"), QStringLiteral("payment_reference"));
    column->addStretch(1);
    scroll->setWidget(body);
    layout()->addWidget(scroll);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(scroll, 1);

    save_ = account_parts::saveBar(this, QStringLiteral("saveExpense"));
    saveAction_ = kit::ui::onPress(save_, [this] { return save(); });
    connect(saveAction_, &kit::ui::Actions::runningChanged, this, [this](bool running) { showSaving(running); });

    showSaving(false);
    renderPhoto();
    renderDate();
    setFocusProxy(amount_);
    kit::spawn(loadOptions());
}

QLineEdit* ExpenseFormScreen::addLine(QWidget* parent, const QString& label, const QString& key) {
    auto* field = new QLineEdit;
    field->setObjectName(key);
    const auto labelled = account_parts::labelled(label, field, key, parent);
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(labelled.box);
    errorLines_.append({key, field, labelled.error});
    connect(field, &QLineEdit::returnPressed, this, &ExpenseFormScreen::onSave);
    return field;
}

QWidget* ExpenseFormScreen::makePhotoBox() {
    auto* box = new ui::CardFrame;
    box->setObjectName(QStringLiteral("photoBox"));
    box->setFixedHeight(160);
    box->setRadius(16);
    const auto paint = [box] { box->setBackground(ui::currentTheme().scheme.surfaceContainerHighest); };
    paint();
    ui::onThemeChanged(box, paint);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);

    gallery_ = new QPushButton(QStringLiteral("Gallery"), box);
    gallery_->setObjectName(QStringLiteral("gallery"));
    const auto paintGallery = [button = gallery_] { button->setIcon(kit::ui::icon(kGalleryGlyph, ui::currentTheme().scheme.primary, 20)); };
    paintGallery();
    ui::onThemeChanged(gallery_, paintGallery);
    connect(gallery_, &QPushButton::clicked, this, [this] { kit::spawn(takePhoto()); });
    stack->addWidget(gallery_, 0, Qt::AlignCenter);

    photoView_ = new ReceiptPhoto(box);
    stack->addWidget(photoView_);
    removePhoto_ = new QToolButton(photoView_);
    removePhoto_->setObjectName(QStringLiteral("Remove photo"));
    removePhoto_->setAccessibleName(QStringLiteral("Remove photo"));
    removePhoto_->setToolTip(QStringLiteral("Remove photo"));
    removePhoto_->setAutoRaise(true);
    removePhoto_->setIcon(kit::ui::icon(kit::ui::Icon::Close, Qt::white, 20));
    removePhoto_->setStyleSheet(QStringLiteral("QToolButton { background-color: rgba(0, 0, 0, 140); border-radius: 14px; padding: 4px; }"));
    auto* corner = new QHBoxLayout(photoView_);
    corner->setContentsMargins(8, 8, 8, 8);
    corner->addStretch(1);
    corner->addWidget(removePhoto_, 0, Qt::AlignTop);
    connect(removePhoto_, &QToolButton::clicked, this, [this] {
        photos_.changed();  // a picture still being read is no longer the form's
        photo_.reset();
        photoImage_ = QImage();
        renderPhoto();
    });
    return box;
}

QWidget* ExpenseFormScreen::makeDateRow() {
    auto* row = new kit::ui::TapCard;
    row->setObjectName(QStringLiteral("expenseDateRow"));
    row->setAccessibleName(QStringLiteral("Expense date"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->setSpacing(12);
    auto* icon = new QLabel(row);
    auto* edit = new QLabel(row);
    const auto paintIcons = [icon, edit] {
        icon->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::CalendarToday, ui::secondaryTextColor(), 22, icon->devicePixelRatioF()));
        edit->setPixmap(kit::ui::iconPixmap(kit::ui::Icon::EditCalendar, ui::currentTheme().scheme.primary, 22, edit->devicePixelRatioF()));
    };
    paintIcons();
    ui::onThemeChanged(row, paintIcons);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    dateText_ = kit::ui::plainLabel(QString(), row);
    dateText_->setObjectName(QStringLiteral("expenseDate"));
    ui::styleText(dateText_, ui::kBodyTextSize + 1, QFont::Medium, formInk);
    texts->addWidget(dateText_);
    dateError_ = kit::ui::plainLabel(QString(), row);
    dateError_->setObjectName(QStringLiteral("expense_dateError"));
    dateError_->setWordWrap(true);
    ui::styleText(dateError_, 12, QFont::Normal, [] { return ui::currentTheme().scheme.error; });
    dateError_->hide();
    texts->addWidget(dateError_);
    layout->addLayout(texts, 1);
    layout->addWidget(edit);
    errorLines_.append({QStringLiteral("expense_date"), nullptr, dateError_});
    connect(row, &kit::ui::TapCard::clicked, this, [this] { kit::spawn(pickDate()); });
    return row;
}

void ExpenseFormScreen::setExpenseDate(QDate day) {
    date_ = QDateTime(day, date_.time());
    renderDate();
}

void ExpenseFormScreen::renderDate() { dateText_->setText(kit::format::date(date_.date(), u"EEEE, d MMMM y")); }

void ExpenseFormScreen::renderPhoto() {
    const bool has = photo_.has_value();
    gallery_->setVisible(!has);
    photoView_->setVisible(has);
    static_cast<ReceiptPhoto*>(photoView_)->setImage(photoImage_);
}

void ExpenseFormScreen::renderOptions() {
    QList<std::pair<qint64, QString>> categories;
    for (const IdName& c : std::as_const(categories_)) categories.append({c.id, c.name});
    fillBox(categoryBox_, categories, category_);
    QList<std::pair<qint64, QString>> accounts;
    for (const AccountOption& a : std::as_const(accounts_)) accounts.append({a.id, a.name});
    fillBox(accountBox_, accounts, account_);
}

boost::json::object ExpenseFormScreen::body() const {
    boost::json::object body;
    const auto auth = container_.read(auth_controller::authProvider);
    const auto* session = auth.valueOrNull();
    const Branch* branch = session && *session ? (*session)->branch() : nullptr;
    body["branch_id"] = branch ? boost::json::value(branch->id) : boost::json::value(nullptr);
    body["expense_category_id"] = category_ ? boost::json::value(*category_) : boost::json::value(nullptr);
    body["money_account_id"] = account_ ? boost::json::value(*account_) : boost::json::value(nullptr);
    body["expense_date"] = boost::json::string_view(kit::format::date(date_.date(), u"yyyy-MM-dd").toStdString());
    const std::optional<double> amount = account_parts::readNumber(amount_->text());
    body["amount"] = amount ? boost::json::value(*amount) : boost::json::value(nullptr);
    const auto addText = [&body](const char* key, const QLineEdit* field) {
        const QString text = field->text().trimmed();
        if (!text.isEmpty()) body[key] = boost::json::string_view(text.toStdString());
    };
    addText("payee", payee_);
    addText("description", description_);
    addText("payment_reference", reference_);
    return body;
}

void ExpenseFormScreen::showErrors(const ApiException::FieldErrors& errors) {
    account_parts::showFieldErrors(errorLines_, errors);
}

void ExpenseFormScreen::showSaving(bool saving) {
    save_->setText(saving ? QStringLiteral("Saving…") : QStringLiteral("Save expense"));
}

void ExpenseFormScreen::onSave() { saveAction_->trigger(save_); }

QCoro::Task<> ExpenseFormScreen::loadOptions() {
    auto shown = kit::pageGuard(this);
    auto request = ExpensesClient(container_).options();
    std::optional<ExpenseOptions> options = co_await toast::answerOrToast(this, std::move(request));
    if (!shown || !options) co_return;
    categories_ = std::move(options->categories);
    accounts_ = std::move(options->accounts);
    account_ = firstCashAccount(accounts_);
    renderOptions();
}

QCoro::Task<> ExpenseFormScreen::takePhoto() {
    auto shown = kit::pageGuard(this);
    const std::shared_ptr<platform::ImagePicker> picker = image_picker_dialog::pickerFor(this);
    const std::optional<QString> path =
        co_await picker->pickImage(QStringLiteral("Choose a photo of the receipt"), kPhotoMaxWidth, kPhotoQuality);
    if (!shown || !path) co_return;
    photo_ = *path;  // sent with the expense even before its picture shows
    photoImage_ = QImage();
    renderPhoto();
    // The box crops the picture to its own shape, never taller than wide: a tall one keeps its middle.
    auto reading = image_picker_dialog::readPicture(*path, QSize(kPhotoShownWidth, kPhotoShownWidth), 1.0);
    // Only the photo chosen last shows (and none once it was removed).
    std::optional<QImage> picture = co_await photos_.latest(std::move(reading));
    if (!shown || !picture) co_return;
    photoImage_ = std::move(*picture);
    renderPhoto();
}

QCoro::Task<> ExpenseFormScreen::pickDate() {
    auto shown = kit::pageGuard(this);
    auto dialog = kit::showDialog<QDate>(this, datePickerContent(date_.date()));
    const std::optional<QDate> day = co_await std::move(dialog);
    if (!shown || !day || !day->isValid()) co_return;
    setExpenseDate(*day);
}

QCoro::Task<> ExpenseFormScreen::save() {
    const std::optional<double> amount = account_parts::readNumber(amount_->text());
    if (!amount || *amount <= 0) {
        toast::show(this, QStringLiteral("Enter the amount."), true);
        co_return;
    }
    if (!category_ || !account_) {
        toast::show(this, QStringLiteral("Choose the category and where the money came from."), true);
        co_return;
    }
    auto shown = kit::pageGuard(this);
    showErrors({});
    auto request = ExpensesClient(container_).record(body(), photo_);
    kit::Outcome<std::optional<QString>> saved = co_await kit::outcomeOf(std::move(request));
    if (!shown) co_return;
    if (const auto refusal = saved.failure<ApiException>()) {
        showErrors(refusal->fieldErrors());
        toast::show(this, refusal->message(), true);
        co_return;
    }
    // The photo could not be read: nothing was sent.
    if (const auto unread = saved.failure<kit::UserError>()) {
        toast::show(this, unread->message(), true);
        co_return;
    }
    saved.rethrow();
    toast::show(this, saved->value_or(QStringLiteral("Expense recorded.")));
    kit::Navigator::close(this, true);
}
