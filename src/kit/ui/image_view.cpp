/*
 * Shows one picture fetched by URL through an ImageLoader, drawn by paintImage into the widget's
 * rectangle with rounded corners, either cropped to fill or fitted inside. setUrl moves the view
 * between Empty, Loading, Loaded and Failed, and a Newest ticket keeps only the answer to the
 * latest request. paintEvent draws the background, then the picture, a fallback pixmap, or a faded
 * image icon, according to the state.
 */
#include "kit/ui/image_view.h"

#include "kit/ui/accessibility.h"
#include "kit/ui/icons.h"
#include "kit/ui/image_loader.h"

#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

void paintImage(QPainter& painter, const QRectF& box, const QImage& image, qreal radius, ImageFit fit) {
    if (image.isNull() || box.isEmpty()) return;
    const QSizeF source = image.deviceIndependentSize();
    QRectF target = box;
    QRectF from(QPointF(0, 0), QSizeF(image.size()));
    const qreal scaleX = box.width() / source.width();
    const qreal scaleY = box.height() / source.height();
    // Cover example: a 200×100 image at ratio 1 in a 50×50 box gives scales 0.25 and 0.5; the
    // larger one, 0.5, shows a 100×100 crop of the source starting at x 50.
    if (fit == ImageFit::Cover) {
        // Crop the middle of the picture to the box's proportions.
        const qreal scale = std::max(scaleX, scaleY);
        // The visible size is multiplied by the device pixel ratio because the source rectangle is
        // in image pixels.
        const QSizeF shown(box.width() / scale * image.devicePixelRatio(), box.height() / scale * image.devicePixelRatio());
        from = QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
    } else {
        // Otherwise the whole picture fits inside: the same image takes scale 0.25 and is drawn
        // 50×25, starting 12.5 down the box.
        const qreal scale = std::min(scaleX, scaleY);
        const QSizeF shown = source * scale;
        target = QRectF(QPointF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2), shown);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius > 0) {
        QPainterPath clip;
        // The radius is clamped to half the drawn rectangle's smaller side, so the rounding
        // follows the picture rather than the box.
        const qreal r = std::min({radius, target.width() / 2, target.height() / 2});
        clip.addRoundedRect(target, r, r);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.drawImage(target, image, from);
    painter.restore();
}

ImageView::ImageView(QWidget* parent, ImageLoader* loader)
    : QWidget(parent), loader_(loader ? loader : &ImageLoader::shared()) {
    installAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ImageView::setUrl(const QUrl& url) {
    // The same URL is ignored while loading or loaded, but asked for again after a failure or when
    // empty.
    if (url == url_ && state_ != State::Empty && state_ != State::Failed) return;
    url_ = url;
    image_ = QImage();
    if (url.isEmpty()) {
        newest_.changed();  // a picture still on its way is not this address's
        setState(State::Empty);
        update();
        return;
    }
    setState(State::Loading);
    update();
    // Each request takes a ticket, and only an answer whose ticket is still the latest is applied.
    const kit::Newest::Ticket ticket = newest_.ask();
    loader_->load(url, this, [this, ticket](const QImage& image) {
        if (!newest_.isLatest(ticket)) return;  // the address changed meanwhile
        newest_.apply(ticket);
        image_ = image;
        setState(image.isNull() ? State::Failed : State::Loaded);
        update();
    });
}

void ImageView::setFallback(const QPixmap& fallback) {
    fallback_ = fallback;
    update();
}

void ImageView::setRadius(qreal radius) {
    // A negative radius is clamped to 0, which means square corners.
    radius_ = std::max<qreal>(0, radius);
    update();
}

void ImageView::setFit(ImageFit fit) {
    fit_ = fit;
    update();
}

void ImageView::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void ImageView::setPreferredSize(const QSize& size) {
    preferred_ = size;
    updateGeometry();
}

void ImageView::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // The background's rounding is clamped to half the widget's smaller side.
    const qreal r = std::min({radius_, box.width() / 2, box.height() / 2});
    if (background_.isValid() && background_.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(box, r, r);
        p.fillPath(shape, background_);
    }
    // While loading, only the background is drawn.
    if (state_ == State::Loaded) {
        paintImage(p, box, image_, radius_, fit_);
    } else if (state_ == State::Empty || state_ == State::Failed) {
        if (!fallback_.isNull()) {
            // The fallback pixmap is converted to an image on every paint.
            paintImage(p, box, fallback_.toImage(), radius_, fit_);
        } else {
            QColor faded = palette().color(QPalette::PlaceholderText);
            // The placeholder icon is half of the smaller side, centred: a 64×48 view draws it 24
            // pixels square.
            const qreal side = std::min(box.width(), box.height()) / 2;
            paintIcon(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), Icon::Image, faded);
        }
    }
}

}  // namespace kit::ui
