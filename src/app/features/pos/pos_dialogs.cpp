/*
 * Builds the till's small dialogs and sheets. Each question either assembles a QuestionForm (a
 * heading, a body, then a row of buttons) or makes a picker widget, wires its buttons to answer a
 * value or dismiss, and hands it to common::showDialogDisposing or kit::showSheet, which return a
 * task for the answer. Coroutines in the anonymous namespace reshape those answers: a missing
 * approval becomes false, and a missing customer becomes null. A chosen held sale is resumed
 * through the till controller, after the cashier confirms when a non-empty cart would be replaced.
 * ApprovalForm calls the till controller while it is open and stays open on a refusal, showing the
 * failure in place.
 */
#include "app/features/pos/pos_dialogs.h"

#include "app/core/api_client.h"
#include "app/features/pos/pos_pickers.h"
#include "app/screens/form_page.h"
#include "app/screens/questions.h"
#include "app/widgets/common.h"
#include "app/widgets/pos_fields.h"
#include "app/widgets/toast.h"
#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/ui/action.h"
#include "kit/ui/labels.h"
#include "kit/ui/segmented_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Shown instead of the service's message when the approval's ApiException carries no status.
const QString kApprovalOffline = QStringLiteral("A manager approval needs an internet connection.");
// The minimum width of every QuestionForm, whatever its body holds.
constexpr int kQuestionMinWidth = 360;

// The content of a question: its heading, a body, and its buttons at the end.
class QuestionForm : public QWidget {
public:
    // The button row is made without a parent and joins the column only when the first button is
    // added, so everything added to body() before that sits above the buttons.
    explicit QuestionForm(const QString& title) : layout_(new QVBoxLayout(this)), buttons_(new QHBoxLayout) {
        setWindowTitle(title);
        setMinimumWidth(kQuestionMinWidth);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(16);
        auto* heading = kit::ui::plainLabel(title, this);
        heading->setObjectName(QStringLiteral("questionTitle"));
        heading->setWordWrap(true);
        ui::setTextStyle(heading, 22, QFont::Normal, ui::currentTheme().scheme.onSurface);
        layout_->addWidget(heading);
        buttons_->setSpacing(8);
        buttons_->addStretch(1);
    }

    QVBoxLayout* body() const { return layout_; }

    // Buttons go in the order added; call once the body is complete.
    QPushButton* addButton(const QString& text) {
        // The indexOf check attaches the row once, at the moment of the first button. A widget
        // added to body() after that lands below the buttons, hence the rule to finish the body
        // first.
        if (layout_->indexOf(buttons_) < 0) layout_->addLayout(buttons_);
        auto* button = new QPushButton(text, this);
        // No button becomes a default on focus; Return is handled only where a form wires it, as
        // askNumber does with returnPressed.
        button->setAutoDefault(false);
        buttons_->addWidget(button);
        return button;
    }

    // When the form is not inside a modal, kit::Modal::of gives null and nothing happens.
    void dismiss() {
        if (auto* modal = kit::Modal::of(this)) modal->dismiss();
    }
    template <typename T>
    void answer(T value) {
        if (auto* modal = kit::Modal::of(this)) modal->answer(std::move(value));
    }

private:
    QVBoxLayout* layout_;
    QHBoxLayout* buttons_;
};

// A scrolling column that asks to be as tall as its content at its width, so the dialog grows
// with the content (a failure line appearing) and scrolls only when the window is too short.
class ApprovalScroll : public QScrollArea {
public:
    explicit ApprovalScroll(QWidget* column, QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        setWidget(column);
        column->setAutoFillBackground(false);  // setWidget turns it on
    }
    // The width comes from the column's own hint, and the height is the column's height at the
    // viewport's present width. Before the viewport has a width, the column's hinted width is used
    // instead. The height therefore counts wrapped lines, such as a long failure sentence.
    QSize sizeHint() const override {
        const QWidget* column = widget();
        const int w = viewport()->width() > 0 ? viewport()->width() : column->sizeHint().width();
        const int h = column->hasHeightForWidth() ? column->heightForWidth(w) : column->sizeHint().height();
        return {column->sizeHint().width(), h};
    }

protected:
    // QScrollArea watches its widget. When the column asks for a new layout, for example because
    // the failure line was shown, updateGeometry makes the dialog ask for sizeHint again and grow.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// The manager's sign-in; the approval itself is asked for through the till controller.
class ApprovalForm : public QuestionForm {
public:
    // The limit and the percent are used only in the sentence, both through money::formatQuantity.
    ApprovalForm(kit::Container& container, double limit, double percent)
        : QuestionForm(QStringLiteral("Manager approval")), container_(container) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        auto* sentence = kit::ui::plainLabel(QStringLiteral("This discount is ") + money::formatQuantity(percent) +
                                                 QStringLiteral("%. Your limit is ") + money::formatQuantity(limit) +
                                                 QStringLiteral("%. A manager must sign in to approve it."),
                                             column);
        sentence->setObjectName(QStringLiteral("approvalSentence"));
        sentence->setWordWrap(true);
        ui::setTextStyle(sentence, 14, QFont::Normal, ui::secondaryTextColor());
        layout->addWidget(sentence);
        login_ = new QLineEdit(column);
        login_->setObjectName(QStringLiteral("managerLogin"));
        // The login may be an email or a phone number, so the input method is asked for email
        // characters without automatic capitals.
        login_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        layout->addWidget(new FormField(QStringLiteral("Manager's email or phone"), login_));
        password_ = new QLineEdit(column);
        password_->setObjectName(QStringLiteral("managerPassword"));
        password_->setEchoMode(QLineEdit::Password);
        password_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));  // "•"
        layout->addWidget(new FormField(QStringLiteral("Password"), password_));
        failure_ = kit::ui::plainLabel(QString(), column);
        failure_->setObjectName(QStringLiteral("approvalFailure"));
        failure_->setWordWrap(true);
        ui::setTextStyle(failure_, 13, QFont::Medium, ui::currentTheme().scheme.error);
        failure_->hide();
        layout->addWidget(failure_);

        body()->addWidget(new ApprovalScroll(column, this));

        auto* cancel = addButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("approvalCancel"));
        approve_ = addButton(QStringLiteral("Approve"));
        approve_->setObjectName(QStringLiteral("approvalApprove"));
        connect(cancel, &QPushButton::clicked, this, [this] { answer(false); });
        // Each press runs approve() as a task. While it runs, runningChanged turns the label into
        // "Checking…", and it turns back to "Approve" when the task ends.
        auto* approving = kit::ui::onPress(approve_, [this] { return approve(); });
        connect(approving, &kit::ui::Actions::runningChanged, this, [this](bool running) {
            approve_->setText(running ? QStringLiteral("Checking…") : QStringLiteral("Approve"));
        });
        // Focus given to the form goes to the login field.
        setFocusProxy(login_);
    }

private:
    // The previous failure is cleared first, so a retry does not show an old sentence while the
    // check runs. Both fields are read before the await.
    QCoro::Task<> approve() {
        failure_->clear();
        failure_->hide();
        const QString login = login_->text();
        const QString password = password_->text();
        // The form may be gone by the time the await resumes, for example after a tap outside. The
        // guard keeps answer and the failure label from touching it then.
        auto shown = kit::pageGuard(this);
        auto approving = container_.notifier(pos_controller::posProvider).approveDiscount(login, password);
        const kit::Outcome<void> approved = co_await kit::outcomeOf(std::move(approving));
        const bool granted = approved.ok();
        std::optional<QString> failure;
        // A refusal with a status shows the service's own message. One without a status shows
        // kApprovalOffline. Any other failure leaves failure empty and is rethrown below.
        if (const auto refusal = approved.failure<ApiException>()) failure = refusal->status() ? refusal->message() : kApprovalOffline;
        if (shown) {
            // Answering true closes the dialog; a failure only shows the sentence and leaves the
            // fields for another try.
            if (granted) answer(true);
            if (failure) {
                failure_->setText(*failure);
                failure_->show();
            }
        }
        // Not a refusal of the service: the dialog stays open and the failure goes on.
        if (!failure) approved.rethrow();
    }

    kit::Container& container_;
    QLineEdit* login_;
    QLineEdit* password_;
    QLabel* failure_;
    QPushButton* approve_;
};

// Cancel answers false and a dismissal answers none, so both come out as false; only "Approve"
// that was granted gives true.
QCoro::Task<bool> trueOnlyWhenAnswered(QCoro::Task<std::optional<bool>> question) {
    const std::optional<bool> answer = co_await std::move(question);
    co_return answer.value_or(false);
}

// The guard is taken before the sheet opens and is checked after every await, so a page that has
// gone gets no question and no toast.
QCoro::Task<> resumeChosen(kit::PageGuard shown, kit::Container* container,
                           QCoro::Task<std::optional<HeldSale>> question) {
    const std::optional<HeldSale> held = co_await std::move(question);
    if (!held || !shown) co_return;
    // The held sale takes the cart's place, and what the cart holds now is not kept: asked first.
    if (const auto cart = container->notifier(pos_controller::posProvider).state().cart; cart && !cart->isEmpty()) {
        auto asking = questions::confirm(
            shown.get(), QStringLiteral("Resume"),
            QStringLiteral("The cart holds a sale that is not finished. The held sale takes its place, and what the "
                           "cart holds now is not kept."),
            QStringLiteral("Replace the sale in the cart?"), true);
        const bool yes = co_await std::move(asking);
        if (!yes || !shown) co_return;
    }
    std::optional<QString> failure;
    try {
        // Only kit::UserError is caught; any other exception ends this task with it.
        co_await container->notifier(pos_controller::posProvider).resume(*held);
    } catch (const kit::UserError& e) {
        failure = e.message();  // the service's refusal, or a sale being completed
    }
    // The failure is shown as an error toast and the present cart stays as it was.
    if (shown && failure) toast::show(shown.get(), *failure, true);
}

// A dismissed picker gives nullptr, the same as an answered null.
QCoro::Task<std::shared_ptr<PosCustomer>> customerOrNull(QCoro::Task<std::optional<std::shared_ptr<PosCustomer>>> question) {
    auto answer = co_await std::move(question);
    co_return answer ? *answer : nullptr;
}

}  // namespace

namespace pos_dialogs {

// The dialog answers the parsed number, or none after Cancel, a dismissal, or text that does not
// parse.
QCoro::Task<std::optional<double>> askNumber(QWidget* context, std::optional<double> initial, QString title,
                                             NumberOptions options) {
    auto* form = new QuestionForm(title);
    auto* field = new AffixField(form);
    field->setObjectName(QStringLiteral("numberField"));
    field->setAccessibleName(title);
    field->setPrefix(options.prefix);
    field->setSuffix(options.suffix);
    // The decimals flag both selects the keyboard and tells the filter whether a point may be
    // typed.
    pos_fields::setNumericKeyboard(field, options.decimals);
    auto* filter = new NumberFilter(options.decimals);
    field->setValidator(filter);
    field->setText(initial ? money::formatQuantity(*initial) : QString());
    // The shown value is selected, so the first key typed replaces it.
    field->selectAll();
    form->body()->addWidget(field);
    auto* cancel = form->addButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("numberCancel"));
    auto* confirm = form->addButton(options.action);
    confirm->setObjectName(QStringLiteral("numberConfirm"));
    // Confirm and Return share this path. Text that parses answers its number, so "3" gives 3.
    // Text that does not parse, such as an empty field, dismisses, so the caller sees none exactly
    // as after Cancel.
    const auto submit = [form, field] {
        if (const auto value = pos_fields::parseNumber(field->text())) form->answer(*value);
        else form->dismiss();
    };
    QObject::connect(cancel, &QPushButton::clicked, form, [form] { form->dismiss(); });
    QObject::connect(confirm, &QPushButton::clicked, form, submit);
    QObject::connect(field, &QLineEdit::returnPressed, form, submit);
    form->setFocusProxy(field);
    // The validator was made without a parent and goes in the list passed to showDialogDisposing
    // along with the form.
    return common::showDialogDisposing<double>(context, form, {filter});
}

QCoro::Task<std::optional<Discount>> askDiscount(QWidget* context, QString currency, QString title,
                                                 std::optional<QString> type, double value) {
    auto* form = new QuestionForm(title);
    auto* choice = new kit::ui::SegmentedChoice(form);
    choice->setObjectName(QStringLiteral("discountType"));
    choice->setAccessibleName(QStringLiteral("Discount type"));
    choice->addSegment(QStringLiteral("Percent %"));
    choice->addSegment(QStringLiteral("Amount ") + currency);
    // A missing type, or any type other than "amount", starts on the percent segment.
    choice->setCurrentIndex(type == u"amount" ? 1 : 0);
    form->body()->addWidget(choice);
    auto* field = new AffixField(form);
    field->setObjectName(QStringLiteral("discountField"));
    field->setAccessibleName(QStringLiteral("Discount"));
    field->setPlaceholderText(QStringLiteral("0"));
    pos_fields::setNumericKeyboard(field, true);
    auto* filter = new NumberFilter(true);
    field->setValidator(filter);
    // A zero or negative value starts the field empty, showing the "0" placeholder.
    field->setText(value > 0 ? money::formatQuantity(value) : QString());
    form->body()->addWidget(field);
    const auto selected = [choice] { return choice->currentIndex() == 1 ? QStringLiteral("amount") : QStringLiteral("percent"); };
    // For amount, the currency is shown as a prefix and there is no suffix; for percent, there is
    // a "%" suffix and no prefix. This runs once now and again on every segment change, so the
    // field always matches the segment.
    const auto showType = [field, selected, currency] {
        const bool amount = selected() == u"amount";
        field->setPrefix(amount ? currency : QString());
        field->setSuffix(amount ? QString() : QStringLiteral("%"));
    };
    showType();
    QObject::connect(choice, &kit::ui::SegmentedChoice::currentIndexChanged, form, showType);

    auto* remove = form->addButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("discountRemove"));
    auto* cancel = form->addButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("discountCancel"));
    auto* apply = form->addButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("discountApply"));
    // Remove keeps the selected type and answers a value of 0, for example {"percent", 0}.
    QObject::connect(remove, &QPushButton::clicked, form, [form, selected] { form->answer(Discount{selected(), 0}); });
    QObject::connect(cancel, &QPushButton::clicked, form, [form] { form->dismiss(); });
    QObject::connect(apply, &QPushButton::clicked, form, [form, field, selected] {
        // An empty or unparsable field answers 0, the same as Remove. "12.5" on the percent
        // segment answers {"percent", 12.5}.
        form->answer(Discount{selected(), pos_fields::parseNumber(field->text()).value_or(0)});
    });
    form->setFocusProxy(field);
    return common::showDialogDisposing<Discount>(context, form, {filter});
}

QCoro::Task<bool> askManagerApproval(QWidget* context, kit::Container& container, double limit, double percent) {
    auto* form = new ApprovalForm(container, limit, percent);
    // The form answers only true or false, and a dismissal gives none; trueOnlyWhenAnswered maps
    // that none to false.
    return trueOnlyWhenAnswered(common::showDialogDisposing<bool>(context, form, {}));
}

QCoro::Task<std::optional<QString>> askHoldLabel(QWidget* context) {
    auto* form = new QuestionForm(QStringLiteral("Hold this sale"));
    auto* field = new QLineEdit(form);
    field->setObjectName(QStringLiteral("holdLabel"));
    field->setPlaceholderText(QStringLiteral("e.g. Customer in the blue shirt"));
    form->body()->addWidget(new FormField(QStringLiteral("Name it (optional)"), field));
    auto* cancel = form->addButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("holdCancel"));
    auto* hold = form->addButton(QStringLiteral("Hold"));
    hold->setObjectName(QStringLiteral("holdConfirm"));
    QObject::connect(cancel, &QPushButton::clicked, form, [form] { form->dismiss(); });
    // An empty field still answers an empty string; only Cancel or a dismissal give none.
    QObject::connect(hold, &QPushButton::clicked, form, [form, field] { form->answer(field->text()); });
    form->setFocusProxy(field);
    return common::showDialogDisposing<QString>(context, form, {});
}

QCoro::Task<> showHeldSales(QWidget* context, kit::Container& container, Money money) {
    auto question = kit::showSheet<HeldSale>(context, new HeldSalesList(container, std::move(money)), 0.6);
    // The guard is taken from the context when the sheet opens, so resumeChosen can tell whether
    // the page still exists after each step.
    return resumeChosen(kit::pageGuard(context), &container, std::move(question));
}

QCoro::Task<std::optional<QStringList>> pickSerials(QWidget* context, std::shared_ptr<PosProduct> product,
                                                    QStringList available) {
    // The product is dereferenced here, so it must not be null.
    return kit::showSheet<QStringList>(context, new SerialPicker(*product, std::move(available)), 0.7);
}

QCoro::Task<std::optional<QString>> pickUnit(QWidget* context, std::shared_ptr<PosProduct> product,
                                             std::shared_ptr<Cart> cart, Money money) {
    // Both the product and the cart are dereferenced here, so neither may be null.
    return kit::showSheet<QString>(context, new UnitPicker(*product, *cart, money), 0);
}

QCoro::Task<std::shared_ptr<PosCustomer>> pickCustomer(QWidget* context, kit::Container& container) {
    // The sheet's optional answer is flattened by customerOrNull, so a dismissal comes back as
    // nullptr.
    return customerOrNull(kit::showSheet<std::shared_ptr<PosCustomer>>(context, new CustomerPicker(container), 0.75));
}

}  // namespace pos_dialogs
