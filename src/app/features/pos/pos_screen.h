// The till's main page: the branch's products with a search field, category chips and scanning
// by a keyboard-wedge scanner, and the cart beside them (wide) or in a bottom sheet (narrow).
//
// It holds no sales logic: it shows the till state and turns taps, typed codes and scans into
// cart changes through PosController.change; a change the cart refuses shows as an error toast.
// From here the payment, register, offline-sales, scanner and printer pages open.
#pragma once

#include "app/core/money.h"
#include "app/pos/pos_controller.h"
#include "app/screens/page_frame.h"
#include "kit/async/soon.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CartView;
class QButtonGroup;
class WedgeScanner;
class QLabel;
class ProviderView;
class QToolButton;
class QVBoxLayout;
namespace kit::ui {
class Actions;
class KeyedListView;
class RefreshControl;
class SearchField;
}

class PosScreen : public QWidget {
    Q_OBJECT
public:
    // From this page width up the cart stands beside the products.
    static constexpr int kWideFrom = 900;
    static constexpr int kCartWidth = 400;
    static constexpr int kTileHeight = 184;
    static constexpr int kTileMaxWidth = 170;
    static constexpr int kTileGap = 8;

    explicit PosScreen(kit::Container& container, QWidget* parent = nullptr);
    ~PosScreen() override;

    bool isWide() const { return wide_; }
    QString searchText() const { return searchText_; }
    std::optional<qint64> category() const { return category_; }
    // What the keyboard-wedge scanner has gathered of a code so far.
    QString scanBuffer() const;
    const WedgeScanner* scanner() const { return scanner_; }
    // The product grid: one tile per product listed, a tap adds it.
    kit::ui::KeyedListView* grid() const { return grid_; }

    // The page's actions; the title bar, banners, tiles, cart panel and scan handler call them.
    // Looks a typed or scanned code up and adds its product.
    void _submitSearch(const QString& text);
    // Adds one of the product in that unit (a serial-number product through the serial picker).
    void _add(std::shared_ptr<PosProduct> product, const QString& unitKey = QStringLiteral("base"));
    // One entry of the page menu: "held", "hold", "clear", "register", "outbox", "printer", "reload".
    void _menu(const QString& action);
    void _openCart();
    void _charge();
    void _scan();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render(const PosState& state);
    void restyle();
    // Each shows its state on its page and answers the page.
    QWidget* showSales();
    QWidget* showFailure(const QString& text);
    void updateBar();
    void updateBanners();
    void updateCategories();
    void updateGrid();
    void updateBottomBar();
    void applyLayout();
    void chooseCategory(std::optional<qint64> id);
    void clearSearch();
    void showMatches(const QString& code);
    void toast(const QString& text, bool error);
    // A code from the keyboard-wedge scanner: once "Clear this sale?" has its answer, if it is open.
    void scanned(const QString& code);
    // Adds the product the code names (a barcode or a unit's, a SKU), never one whose name holds it;
    // the search and the focus stay as they were.
    void addScanned(const QString& code);
    void runLoad();

    QCoro::Task<> addProduct(std::shared_ptr<PosProduct> product, QString unitKey);
    QCoro::Task<> chooseUnit(std::shared_ptr<PosProduct> product);
    QCoro::Task<> runMenu(QString action);
    QCoro::Task<> openMenu();
    QCoro::Task<> openCartSheet();
    QCoro::Task<> charge();
    QCoro::Task<> scanWithCamera();
    QCoro::Task<> pullToRefresh();
    QCoro::Task<> loadAgain();

    kit::Container& container_;
    PosState state_;
    Money money_;
    std::shared_ptr<Catalog> shownCategoriesOf_;
    // What the grid lists now: the catalogue, search and category it was searched for.
    bool gridShown_ = false;
    std::shared_ptr<Catalog> gridOf_;
    QString gridSearch_;
    std::optional<qint64> gridCategory_;
    // The grid's tiles: the products listed, what each tile shows and what that followed.
    struct Tiles;
    std::unique_ptr<Tiles> tiles_;
    // The sync chip's icon and colour as set, so its style sheet is set only when they change.
    std::optional<std::pair<char32_t, QRgb>> syncLook_;

    QString searchText_;
    std::optional<qint64> category_;
    WedgeScanner* scanner_;
    // While "Clear this sale?" is open: the codes scanned meanwhile, for the cart that follows it.
    std::optional<std::vector<QString>> scansHeld_;
    bool wide_ = false;
    bool focusedOnce_ = false;
    // A search change waits for the end of the loop's turn: the keys of one turn (a scanner's,
    // put back at their end) filter the grid once.
    kit::Soon searchSoon_{this, [this] {
        if (!gridShown_ || gridSearch_ != searchText_) updateGrid();  // a scan put it back: nothing to do
    }};

    ProviderView* modes_;
    QWidget* spinnerPage_;
    QWidget* failurePage_;
    QVBoxLayout* failureBody_;
    QString failureShown_;
    QWidget* salesPage_;
    QLabel* title_;
    QLabel* branch_;
    QToolButton* syncChip_;
    QToolButton* scanButton_;
    QToolButton* menuButton_;
    QWidget* registerBanner_;
    QWidget* refusedBanner_;
    QWidget* unreadBanner_;  // queued sales that cannot be read or uploaded
    QLabel* refusedText_;
    kit::ui::SearchField* search_;
    QLabel* searchNote_;  // why the last code added nothing
    QWidget* chipRow_;
    QButtonGroup* chipGroup_;
    std::vector<std::optional<qint64>> chipIds_;
    kit::ui::KeyedListView* grid_;
    kit::ui::RefreshControl* refresh_;
    QWidget* divider_;
    QWidget* cartHolder_;
    QPointer<CartView> cartView_;
    kit::ui::Actions* cartSends_ = nullptr;  // holding the sale and resuming a held one
    QWidget* bottomBar_;
    QLabel* bottomCount_;
    QLabel* bottomTotal_;
};
