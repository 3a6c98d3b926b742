/*
 * Runs the product search sheet and the barcode scan flow, which both end in a PickedProduct.
 * pickProduct shows a PickerSheet. Text typed into it is looked up through StockClient after a
 * pause and listed as keyed rows; picking a row or a scan match answers the sheet's modal.
 * scanForProduct pushes a ScannerScreen that passes every code it reads to matchScannedCode. That
 * function stores the first exact match in a ScanSession shared with the waiting coroutine, then
 * closes the scanner. The sheet's closed flag is set before it answers and again when its question
 * ends, so late searches and scans cannot change it.
 */
#include "app/features/inventory/product_picker.h"

#include "app/core/api_client.h"
#include "app/core/money.h"
#include "app/core/providers.h"
#include "app/inventory/stock_client.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/pick_rows.h"
#include "app/widgets/ui.h"
#include "kit/async/clock.h"
#include "kit/async/newest.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/labels.h"
#include "kit/ui/search_field.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace product_picker {

namespace {

// Pause after the last change before a typed query is searched; every change restarts it.
constexpr int kPickerDebounceMs = 350;
// Sheet height as a fraction passed to showSheet, the 80 % of the page area the header names.
constexpr double kPickerHeight = 0.8;

// What one scanning session keeps: the match, and the scanner page to close on it.
struct ScanSession {
    std::optional<PickedProduct> match;
    // A QPointer, so closing is skipped once the scanner page is already gone.
    QPointer<QWidget> scanner;
};

// Called by the scanner for each code it reads. The thrown UserError is how a code without an
// exact match is reported while the scanner stays open. On a match, the match is stored before the
// scanner is closed, so scanForProduct finds it once its pushed page ends. It returns the matched
// product's name.
QCoro::Task<QString> matchScannedCode(kit::Container* container, bool withDetails, std::shared_ptr<ScanSession> session,
                                      QString code) {
    auto request = StockClient(*container).lookup(code, withDetails, withDetails);
    const Lookup lookup = co_await std::move(request);
    // An inexact lookup never counts as a scan match, even when it has rows.
    if (!lookup.exact || lookup.results.isEmpty())
        throw kit::UserError(QStringLiteral("No product with the code ") + code + QStringLiteral("."));
    // Only the first row is taken, together with the matched code's unit factor and unit name.
    session->match = PickedProduct{lookup.unitFactor, lookup.results.first(), lookup.unitName};
    if (QWidget* scanner = session->scanner.data()) {
        kit::Navigator::close(scanner);
    }
    co_return lookup.results.first().name;
}

// A thin bar with a segment sliding along it while a search runs.
class BusyStrip : public QWidget {
public:
    explicit BusyStrip(QWidget* parent) : QWidget(parent) {
        setFixedHeight(3);
        setAccessibleName(QStringLiteral("Searching"));
    }

protected:
    void showEvent(QShowEvent*) override {
        // Each 30 ms tick advances one of 60 phases, so the segment crosses the bar once every 1.8
        // s. Hiding the strip stops the timer.
        tick_ = kit::repeating(30, [this] {
            phase_ = (phase_ + 1) % 60;
            update();
        });
    }
    void hideEvent(QHideEvent*) override { tick_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor ink = ui::currentTheme().scheme.primary;
        p.fillRect(rect(), ui::withOpacity(ink, 0.2));
        // The segment moves from fully off the left edge to mostly off the right. For width 300
        // the segment is 100, and x is -100 at phase 0, 100 at phase 30 and 293 at phase 59.
        const int segment = std::max(24, width() / 3);
        const int x = (width() + segment) * phase_ / 60 - segment;
        p.fillRect(QRect(x, 0, segment, height()), ink);
    }

private:
    kit::Timer tick_;
    int phase_ = 0;
};

// The content of the search sheet.
class PickerSheet : public QWidget {
public:
    explicit PickerSheet(kit::Container& container) : container_(container) {
        setAccessibleName(QStringLiteral("Add a product"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 4, 16, 16);
        layout->setSpacing(10);

        auto* titleRow = new QHBoxLayout;
        auto* title = kit::ui::plainLabel(QStringLiteral("Add a product"), this);
        ui::styleText(title, 18, QFont::Bold, [] { return ui::currentTheme().scheme.onSurface; });
        titleRow->addWidget(title, 1);
        close_ = new QToolButton(this);
        close_->setAccessibleName(QStringLiteral("Close"));
        close_->setToolTip(QStringLiteral("Close"));
        close_->setAutoRaise(true);
        connect(close_, &QToolButton::clicked, this, [this] {
            if (auto* modal = kit::Modal::of(this)) modal->dismiss();
        });
        titleRow->addWidget(close_);
        layout->addLayout(titleRow);

        auto* searchRow = new QHBoxLayout;
        field_ = new kit::ui::SearchField(QStringLiteral("Name, SKU or barcode"), this);
        connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { changed(text); });
        connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
        searchRow->addWidget(field_, 1);
        scan_ = new QToolButton(this);
        scan_->setAccessibleName(QStringLiteral("Scan"));
        scan_->setToolTip(QStringLiteral("Scan"));
        scan_->setAutoRaise(true);
        connect(scan_, &QToolButton::clicked, this, [this] { kit::spawn(scan()); });
        searchRow->addWidget(scan_);
        layout->addLayout(searchRow);

        busyStrip_ = new BusyStrip(this);
        busyStrip_->hide();
        layout->addWidget(busyStrip_);
        error_ = kit::ui::plainLabel(QString(), this);
        error_->setObjectName(QStringLiteral("pickerError"));
        error_->setWordWrap(true);
        error_->hide();
        ui::styleText(error_, 13, QFont::Normal, [] { return ui::currentTheme().scheme.error; });
        layout->addWidget(error_);

        auto* body = new QWidget(this);
        bodyStack_ = new QStackedLayout(body);
        hint_ = centredMutedText(QStringLiteral("Type at least 2 letters, or scan."), body);
        bodyStack_->addWidget(hint_);
        none_ = centredMutedText(QStringLiteral("No products found."), body);
        bodyStack_->addWidget(none_);
        // One list for the sheet's life: a new answer keeps the rows of the products it still
        // lists (and the keyboard on its row), and changes only the rest.
        results_ = new PickList({.titleWeight = QFont::DemiBold, .titleLines = 3, .trailingSize = ui::kBodyTextSize, .trailingWeight = QFont::Medium,
                                 .trailingMuted = true},
                                body);
        results_->setObjectName(QStringLiteral("pickerResults"));
        results_->setAccessibleName(QStringLiteral("Products found"));
        // place is the row's position in the list; its id is the key built in renderBody, which
        // pick maps back to a lookup result.
        connect(results_, &kit::ui::KeyedListView::rowActivated, this, [this](int place) { pick(results_->rows().row(place).id); });
        bodyStack_->addWidget(results_);
        layout->addWidget(body, 1);

        setFocusProxy(field_);
        restyle();
        // Icons are drawn in a theme colour, so they are redrawn whenever the theme changes.
        ui::onThemeChanged(this, [this] { restyle(); });
    }

    // The sheet has closed (whichever way): nothing of a late search or scan applies any more.
    void closed() {
        closed_ = true;
        // Without this, a debounced search that is still pending would start after the sheet has
        // closed.
        debounce_.stop();
    }

    kit::ui::SearchField* field() const { return field_; }

private:
    static QLabel* centredMutedText(const QString& text, QWidget* parent) {
        auto* label = kit::ui::plainLabel(text, parent);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        ui::styleText(label, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor);
        return label;
    }

    bool open() const { return !closed_; }

    // A query shorter than 2 characters after trimming clears back to the hint instead of
    // searching. For example, " a " shows the hint, while "ab" is searched 350 ms after the last
    // change.
    void changed(const QString& text) {
        debounce_.stop();
        const QString query = text.trimmed();
        if (query.size() >= 2) {
            debounce_ = kit::singleShot(kPickerDebounceMs, [this, query] { kit::spawn(run(query)); });
        } else {
            lookup_.reset();
            renderBody();
        }
    }

    // Enter searches at once without waiting for the debounce; an empty or blank field does
    // nothing.
    void submit() {
        const QString query = field_->text().trimmed();
        if (query.isEmpty()) return;
        kit::spawn(run(query));
    }

    QCoro::Task<> run(QString text) {
        auto shown = kit::pageGuard(this);
        error_->hide();
        busyStrip_->show();
        // Only the search started last changes the sheet: an earlier one's answer, failure and end
        // are dropped, whenever they come.
        auto request = searches_.latest(StockClient(container_).lookup(text, true, true));
        kit::Outcome<std::optional<Lookup>> outcome = co_await kit::outcomeOf(std::move(request));
        // A success holding no value means a newer search has replaced this one. Returning here
        // also leaves the busy strip shown for that newer search.
        if (!shown || !open() || (outcome && !*outcome)) co_return;
        if (outcome) {
            lookup_ = std::move(*outcome);
            renderBody();
        } else if (const auto refusal = outcome.failure<ApiException>()) {
            error_->setText(refusal->message());
            error_->show();
        }
        busyStrip_->hide();
        // Failures other than an ApiException are rethrown once the strip has been hidden.
        if (!outcome.failedWith<ApiException>()) outcome.rethrow();
    }

    // key is a row key, and its index in keys_ is the matching result's index in lookup_. The
    // checks drop a pick when there is no modal or no lookup, or when the key is not in keys_.
    void pick(const QString& key) {
        auto* modal = kit::Modal::of(this);
        const qsizetype at = keys_.indexOf(key);
        if (!modal || !lookup_ || at < 0 || at >= lookup_->results.size()) return;
        const bool exact = lookup_->exact;
        // The unit factor and unit name belong to an exactly matched code. For any other search,
        // each pick stands for 1 base unit with no unit name.
        PickedProduct picked{exact ? lookup_->unitFactor : 1.0, lookup_->results.at(at), exact ? lookup_->unitName : std::nullopt};
        // Marked closed before answering, so a search or scan still running cannot change the
        // sheet afterwards.
        closed();
        modal->answer(picked);
    }

    QCoro::Task<> scan() {
        auto shown = kit::pageGuard(this);
        // Requests serials and batches, and pushes the scanner on the navigator that rootOf
        // returns for this sheet.
        auto found = scanForProduct(this, kit::Navigator::rootOf(this), container_, true);
        const std::optional<PickedProduct> match = co_await std::move(found);
        if (!shown || !open() || !match) co_return;
        auto* modal = kit::Modal::of(this);
        if (!modal) co_return;
        closed();
        modal->answer(*match);
    }

    void renderBody() {
        if (!lookup_) {
            bodyStack_->setCurrentWidget(hint_);
            return;
        }
        if (lookup_->results.isEmpty()) {
            bodyStack_->setCurrentWidget(none_);
            return;
        }
        // Rows by product (a product listed twice gets a second key), with what each one shows.
        std::vector<PickRow> rows;
        keys_.clear();
        QHash<qint64, int> seen;
        for (const LookupResult& result : std::as_const(lookup_->results)) {
            // seen counts earlier rows with the same id. For example, ids 7, 9, 7 get the keys
            // "7", "9" and "7/1", so every key in the list is unique.
            const int again = seen[result.id]++;
            const QString key = QString::number(result.id) + (again ? u'/' + QString::number(again) : QString());
            keys_ << key;
            QStringList codes;
            if (result.sku) codes << *result.sku;
            if (result.barcode) codes << *result.barcode;
            // Trimmed so a result without a unit shows just the quantity, with no trailing space.
            const QString available = (money::formatQuantity(result.available) + QLatin1Char(' ') + result.unit.value_or(QString())).trimmed();
            rows.push_back({key, result.name, codes.join(QStringLiteral(" · ")), available, QString()});
        }
        results_->rows().setRows(std::move(rows));
        bodyStack_->setCurrentWidget(results_);
    }

    void restyle() {
        const QColor ink = ui::currentTheme().scheme.onSurfaceVariant;
        close_->setIcon(kit::ui::icon(kit::ui::Icon::Close, ink, 22));
        scan_->setIcon(kit::ui::icon(kit::ui::Icon::QrCodeScanner, ink, 22));
    }

    kit::Container& container_;
    QToolButton* close_;
    kit::ui::SearchField* field_;
    QToolButton* scan_;
    BusyStrip* busyStrip_;
    QLabel* error_;
    QStackedLayout* bodyStack_;
    QLabel* hint_;
    QLabel* none_;
    PickList* results_;
    QStringList keys_;  // the key of each row of lookup_, in its order
    kit::Timer debounce_;
    std::optional<Lookup> lookup_;
    // Wraps each search so that only the newest one delivers its answer.
    kit::Newest searches_;
    // Set once by closed(); after that, run and scan return without touching the sheet.
    bool closed_ = false;
};

}  // namespace

// The answer is empty when the sheet closes without a pick.
QCoro::Task<std::optional<PickedProduct>> pickProduct(const QWidget* context, kit::Container& container) {
    auto* sheet = new PickerSheet(container);
    QPointer<PickerSheet> guard(sheet);
    auto question = kit::showSheet<PickedProduct>(context, sheet, kPickerHeight);
    std::optional<PickedProduct> picked = co_await std::move(question);
    // Marks the sheet closed however the question ended, for example by the close button or
    // another dismissal, so late search or scan results are ignored. The QPointer skips this if
    // the sheet is already gone.
    if (guard) guard->closed();
    co_return picked;
}

QCoro::Task<std::optional<PickedProduct>> scanForProduct(const QWidget* from, kit::Navigator* nav, kit::Container& container,
                                                         bool withDetails) {
    // Without a navigator there is nowhere to push the scanner, so the answer is empty at once.
    if (!nav) co_return std::nullopt;
    // Shared by this coroutine and every scanner callback; matchScannedCode writes the match that
    // is returned here.
    auto session = std::make_shared<ScanSession>();
    kit::Container* where = &container;
    auto* scanner = new ScannerScreen(
        container, [where, withDetails, session](QString code) { return matchScannedCode(where, withDetails, session, std::move(code)); });
    session->scanner = scanner;
    auto closedPage = nav->push(from, scanner);
    // Waits until the scanner page closes, either after a match in matchScannedCode or when the
    // user leaves it, in which case match stays empty.
    co_await std::move(closedPage);
    co_return session->match;
}

}  // namespace product_picker
