/*
 * Shows a bottom sheet that searches the web for photos of a product by name and lets the user tap
 * one. findPhotosOnline makes a PhotoSearchSheet and hands it to kit::showSheet. The sheet's
 * constructor starts the search at once and shows a spinner as the first page of a stacked layout.
 * When the request answers, the sheet adds and shows either a sentence page (failure or no
 * results) or a scrollable grid of tiles. Tapping a tile answers the enclosing modal with that
 * photo, and the awaited sheet task yields it.
 */
#include "app/features/inventory/product_form_photo.h"

#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "kit/nav/answer.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/modal.h"
#include "kit/ui/icons.h"
#include "kit/ui/image_view.h"
#include "kit/ui/labels.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/tap_card.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Passed to kit::showSheet as the sheet's height when findPhotosOnline opens it.
constexpr double kPhotoSheetHeight = 0.75;
// Tile i goes to row i / 3 and column i % 3. For example, the fifth photo (i = 4) lands at row 1,
// column 1.
constexpr int kPhotoTilesPerRow = 3;

// The sheet's content: a spinner while the search runs, then a sentence or the grid of photos.
class PhotoSearchSheet : public QWidget {
public:
    // The spinner page goes into the stack before the search is spawned, so it is what shows until
    // the answer arrives.
    PhotoSearchSheet(kit::Container& container, QString name) : container_(container), name_(std::move(name)) {
        setAccessibleName(QStringLiteral("Photos found online"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 4, 16, 16);
        stack_ = new QStackedLayout;
        auto* waiting = new QWidget(this);
        auto* waitingLayout = new QVBoxLayout(waiting);
        auto* ring = new kit::ui::ProgressRing(waiting);
        ring->setIndeterminate(true);
        ring->setDiameter(32);
        ring->setAccessibleName(QStringLiteral("Loading"));
        waitingLayout->addStretch(1);
        waitingLayout->addWidget(ring, 0, Qt::AlignCenter);
        waitingLayout->addStretch(1);
        stack_->addWidget(waiting);
        layout->addLayout(stack_, 1);
        kit::spawn(search());
    }

private:
    QCoro::Task<> search() {
        // The guard is read after the await. If the sheet was closed and destroyed while the
        // request ran, nothing on it is touched.
        auto shown = kit::pageGuard(this);
        auto request = ProductsClient(container_).findPhotos(name_);
        kit::Outcome<QList<product_form_photo::OnlinePhoto>> photos = co_await kit::outcomeOf(std::move(request));
        if (!shown) co_return;
        if (!photos) {
            showSentence(QStringLiteral("The search did not work: ") + kit::errorText(photos.error()));
            co_return;
        }
        // An empty list is a successful answer, not an error, so it gets its own advice instead of
        // the error sentence.
        if (photos->isEmpty()) {
            showSentence(QStringLiteral("No photos found for this name. Try a shorter name, or take a photo."));
            co_return;
        }
        showGrid(*photos);
    }

    // Each call adds a new page and makes it current. The spinner page stays underneath in the
    // stack.
    void showSentence(const QString& text) {
        auto* label = kit::ui::plainLabel(text, this);
        label->setObjectName(QStringLiteral("photoSearchMessage"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        ui::styleText(label, ui::kBodyTextSize, QFont::Normal, ui::secondaryTextColor);
        stack_->addWidget(label);
        stack_->setCurrentWidget(label);
    }

    void showGrid(const QList<product_form_photo::OnlinePhoto>& photos) {
        auto* page = new QWidget(this);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* title = kit::ui::plainLabel(QStringLiteral("Photos for \"") + name_ + QStringLiteral("\" – tap one to use it"), page);
        title->setObjectName(QStringLiteral("photoSearchTitle"));
        title->setWordWrap(true);
        ui::styleText(title, 15, QFont::DemiBold, [] { return ui::currentTheme().scheme.onSurface; });
        column->addWidget(title);

        auto* scroll = ui::plainScrollArea(page);
        auto* grid = new QWidget(scroll);
        auto* tiles = new QGridLayout(grid);
        tiles->setContentsMargins(0, 0, 0, 0);
        tiles->setSpacing(8);
        // Built once and shared by every tile as the picture shown when a thumbnail cannot be
        // loaded.
        const QPixmap broken = kit::ui::iconPixmap(kit::ui::Icon::BrokenImage, ui::secondaryTextColor(), 32);
        for (qsizetype i = 0; i < photos.size(); ++i) {
            // Copied by value so each tile's click lambda captures its own photo, independent of
            // the list.
            const product_form_photo::OnlinePhoto photo = photos[i];
            auto* tile = new kit::ui::TapCard(grid);
            tile->setObjectName(QStringLiteral("photoTile"));
            tile->setAccessibleName(QStringLiteral("Photo from ") + photo.source);
            tile->setMinimumSize(96, 96);
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tile->setFixedHeight(120);
            auto* cell = new QGridLayout(tile);
            cell->setContentsMargins(0, 0, 0, 0);
            auto* picture = new kit::ui::ImageView(tile);
            picture->setFit(kit::ui::ImageFit::Cover);
            picture->setRadius(8);
            picture->setFallback(broken);
            picture->setBackground(ui::currentTheme().scheme.surfaceContainerHighest);
            picture->setUrl(QUrl(photo.thumb));
            // The picture and the source band ignore the mouse, so a tap anywhere on the tile
            // reaches the TapCard's clicked signal.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            cell->addWidget(picture, 0, 0);
            auto* band = kit::ui::plainLabel(photo.source, tile);
            band->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(0,0,0,150); color: white; font-size: 11px;"
                                               " padding: 2px 6px; border-bottom-left-radius: 8px; border-bottom-right-radius: 8px; }"));
            band->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The band shares the picture's grid cell and is aligned to the bottom, so it overlays
            // the lower edge of the thumbnail.
            cell->addWidget(band, 0, 0, Qt::AlignBottom);
            connect(tile, &kit::ui::TapCard::clicked, this, [this, photo] {
                // With no enclosing modal found, the tap does nothing.
                if (auto* modal = kit::Modal::of(this)) modal->answer(photo);
            });
            tiles->addWidget(tile, int(i / kPhotoTilesPerRow), int(i % kPhotoTilesPerRow));
        }
        // Equal stretch makes the columns share the width evenly, even when the last row is short.
        for (int c = 0; c < kPhotoTilesPerRow; ++c) tiles->setColumnStretch(c, 1);
        // The stretch goes on the row after the last tile row, so tiles pack to the top. For
        // example, 7 photos fill rows 0 to 2, and (7 + 2) / 3 = 3 takes the stretch.
        tiles->setRowStretch(int((photos.size() + kPhotoTilesPerRow - 1) / kPhotoTilesPerRow), 1);
        scroll->setWidget(grid);
        grid->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
        stack_->addWidget(page);
        stack_->setCurrentWidget(page);
    }

    kit::Container& container_;
    QString name_;
    QStackedLayout* stack_;
};

}  // namespace

namespace product_form_photo {

// The sheet is created without a parent and passed to showSheet. Its result is the tapped photo,
// as answered by the tile's modal->answer call.
QCoro::Task<std::optional<OnlinePhoto>> findPhotosOnline(QWidget* context, kit::Container& container, QString name) {
    auto* sheet = new PhotoSearchSheet(container, std::move(name));
    return kit::showSheet<OnlinePhoto>(context, sheet, kPhotoSheetHeight);
}

}  // namespace product_form_photo
