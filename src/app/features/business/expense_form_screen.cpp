/*
 * Records a new expense. The amount, category, account and text fields are bound into draft_,
 * while the date and receipt photo are held in the draft directly and shown by renderDate and
 * renderPhoto. The category and account choices come from loadOptions, which also preselects a
 * cash account when one exists. A picked photo's path goes into the draft at once, and its preview
 * is read separately through photos_, so a later pick or a removal supersedes an earlier read.
 * save checks the amount, category and account locally, sets the branch from the current session,
 * sends the draft and closes the page with true on success.
 */
#include "app/features/business/expense_form_screen.h"

#include "app/widgets/image_picker_dialog.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"

#include "app/business/expenses_client.h"
#include "app/core/auth_controller.h"
#include "app/models/session.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/section_card.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/format/format.h"
#include "kit/nav/answer.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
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
    // Cover fills the whole box and crops whatever overflows, with a 16 corner radius; a null
    // image paints nothing.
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
    // The latest day is today in local time, so a future date cannot be picked.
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
    // Cancel dismisses without an answer, and pickDate then gets an empty optional and keeps the
    // current date.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] {
        if (auto* modal = kit::Modal::of(content)) modal->dismiss();
    });
    // Both OK and activating a day, for example with a double-click or Enter, answer with the
    // selected date.
    const auto pick = [content, calendar] {
        if (auto* modal = kit::Modal::of(content)) modal->answer(calendar->selectedDate());
    };
    QObject::connect(ok, &QPushButton::clicked, content, pick);
    QObject::connect(calendar, &QCalendarWidget::activated, content, pick);
    content->setFocusProxy(calendar);
    return content;
}

// Takes the first account of type "cash", else the first account, else none. For example, [bank 3,
// cash 7, cash 9] gives 7, [bank 3] gives 3, and [] gives none.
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
    // If nothing is chosen or the choice is missing, findData returns -1 and the box shows its
    // "Choose" placeholder.
    box->setCurrentIndex(chosen ? box->findData(QVariant::fromValue(*chosen)) : -1);
}

}  // namespace

ExpenseFormScreen::ExpenseFormScreen(kit::Container& container, QWidget* parent)
    : FormPage(QStringLiteral("Record expense"), QStringLiteral("saveExpense"), parent), container_(container) {
    // The expense date starts as today in local time.
    draft_.date = kit::now().toLocalTime().date();
    column()->addWidget(makePhotoBox());

    amount_ = new QLineEdit;
    amount_->setObjectName(QStringLiteral("amount"));
    addField(QStringLiteral("Amount"), amount_, QStringLiteral("amount"));
    account_parts::keepDecimalDigits(amount_);
    forms::bind(amount_, draft_.amount);
    // The amount's large bold style is reapplied on every theme change, because the ink colour
    // comes from the theme.
    const auto paintAmount = [field = amount_] { ui::setTextStyle(field, 22, QFont::ExtraBold, formInk()); };
    paintAmount();
    ui::onThemeChanged(amount_, paintAmount);

    categoryBox_ = new QComboBox;
    categoryBox_->setObjectName(QStringLiteral("expenseCategory"));
    categoryBox_->setPlaceholderText(QStringLiteral("Choose"));
    addField(QStringLiteral("Category"), categoryBox_, QStringLiteral("expense_category_id"));
    forms::bind(categoryBox_, draft_.categoryId);

    accountBox_ = new QComboBox;
    accountBox_->setObjectName(QStringLiteral("expenseAccount"));
    accountBox_->setPlaceholderText(QStringLiteral("Choose"));
    addField(QStringLiteral("Paid from"), accountBox_, QStringLiteral("money_account_id"));
    forms::bind(accountBox_, draft_.accountId);

    column()->addWidget(makeDateRow());
    // Each of these text fields is bound directly to its QString in the draft.
    payee_ = addLine(QStringLiteral("Paid to (e.g. Total filling station)"), QStringLiteral("payee"), draft_.payee);
    description_ = addLine(QStringLiteral("What for"), QStringLiteral("description"), draft_.description);
    reference_ = addLine(QStringLiteral("Transfer reference (optional)"), QStringLiteral("payment_reference"), draft_.reference);
    column()->addStretch(1);

    setSaveText(QStringLiteral("Save expense"));
    // Rendering here shows the gallery button and today's date before any options or photo arrive.
    renderPhoto();
    renderDate();
    setFocusProxy(amount_);
    kit::spawn(loadOptions());
}

QLineEdit* ExpenseFormScreen::addLine(const QString& label, const QString& key, QString& text) {
    auto* field = new QLineEdit;
    field->setObjectName(key);
    addField(label, field, key);
    forms::bind(field, text);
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
    // The dark, half-transparent round backing keeps the white close icon visible over any photo.
    removePhoto_->setStyleSheet(QStringLiteral("QToolButton { background-color: rgba(0, 0, 0, 140); border-radius: 14px; padding: 4px; }"));
    auto* corner = new QHBoxLayout(photoView_);
    corner->setContentsMargins(8, 8, 8, 8);
    corner->addStretch(1);
    corner->addWidget(removePhoto_, 0, Qt::AlignTop);
    connect(removePhoto_, &QToolButton::clicked, this, [this] {
        photos_.changed();  // a picture still being read is no longer the form's
        // Without a path in the draft, the expense is saved with no photo.
        draft_.photo.reset();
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
    // The date row is not an addField entry, so dateError_ is registered here as the error line
    // for the expense_date key.
    form()->addLine(QStringLiteral("expense_date"), dateError_);
    connect(row, &kit::ui::TapCard::clicked, this, [this] { kit::spawn(pickDate()); });
    return row;
}

void ExpenseFormScreen::setExpenseDate(QDate day) {
    draft_.date = day;
    renderDate();
}

void ExpenseFormScreen::renderDate() { dateText_->setText(kit::format::date(draft_.date, u"EEEE, d MMMM y")); }

// Which widget shows depends on the draft's path, not on the preview. A picked photo whose picture
// has not been read yet shows an empty box with the remove button.
void ExpenseFormScreen::renderPhoto() {
    const bool has = draft_.photo.has_value();
    gallery_->setVisible(!has);
    photoView_->setVisible(has);
    static_cast<ReceiptPhoto*>(photoView_)->setImage(photoImage_);
}

void ExpenseFormScreen::renderOptions() {
    QList<std::pair<qint64, QString>> categories;
    // The options are turned into id and name pairs so that fillBox can serve both boxes.
    for (const IdName& c : std::as_const(categories_)) categories.append({c.id, c.name});
    fillBox(categoryBox_, categories, draft_.categoryId);
    QList<std::pair<qint64, QString>> accounts;
    for (const AccountOption& a : std::as_const(accounts_)) accounts.append({a.id, a.name});
    fillBox(accountBox_, accounts, draft_.accountId);
}

QCoro::Task<> ExpenseFormScreen::loadOptions() {
    auto shown = kit::pageGuard(this);
    auto request = ExpensesClient(container_).options();
    // If loading fails, options is empty and both boxes stay unfilled.
    std::optional<ExpenseOptions> options = co_await toast::answerOrToast(this, std::move(request));
    if (!shown || !options) co_return;
    categories_ = std::move(options->categories);
    accounts_ = std::move(options->accounts);
    // Every load resets the account to the first cash account; the category keeps whatever the
    // draft already held.
    draft_.accountId = firstCashAccount(accounts_);
    renderOptions();
}

QCoro::Task<> ExpenseFormScreen::takePhoto() {
    auto shown = kit::pageGuard(this);
    const std::shared_ptr<platform::ImagePicker> picker = image_picker_dialog::pickerFor(this);
    const std::optional<QString> path =
        co_await picker->pickImage(QStringLiteral("Choose a photo of the receipt"), kPhotoMaxWidth, kPhotoQuality);
    // A cancelled pick leaves the current photo as it was.
    if (!shown || !path) co_return;
    draft_.photo = *path;  // sent with the expense even before its picture shows
    // The previous preview is cleared, so it never shows under the newly picked path.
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
    auto dialog = kit::showDialog<QDate>(this, datePickerContent(draft_.date));
    const std::optional<QDate> day = co_await std::move(dialog);
    // A dismissed dialog or an invalid date leaves the date unchanged.
    if (!shown || !day || !day->isValid()) co_return;
    setExpenseDate(*day);
}

QCoro::Task<> ExpenseFormScreen::save() {
    // The amount must parse and be positive; a zero or empty amount stops here.
    if (!draft_.amount || *draft_.amount <= 0) {
        toast::show(this, QStringLiteral("Enter the amount."), true);
        co_return;
    }
    if (!draft_.categoryId || !draft_.accountId) {
        toast::show(this, QStringLiteral("Choose the category and where the money came from."), true);
        co_return;
    }
    // The branch comes from the current session; with no session or no branch, branchId is sent as
    // none.
    const auto auth = container_.read(auth_controller::authProvider);
    const auto* session = auth.valueOrNull();
    const Branch* branch = session && *session ? (*session)->branch() : nullptr;
    draft_.branchId = branch ? std::optional<qint64>(branch->id) : std::nullopt;
    auto shown = kit::pageGuard(this);
    auto request = ExpensesClient(container_).record(draft_);
    // A refusal shows under its fields; a photo that could not be read sent nothing.
    std::optional<std::optional<QString>> saved = co_await form()->send(std::move(request));
    if (!shown || !saved) co_return;
    // finish gets the server's message, with "Expense recorded." used when it has none, and closes
    // the page with true.
    finish(*saved, QStringLiteral("Expense recorded."), true);
}
