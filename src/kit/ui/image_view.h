// A picture named by URL, painted cropped to fill a rounded rectangle (or scaled to fit inside it).
// With no URL, and after any failure, it shows its fallback picture; while loading, nothing.
#pragma once

#include "kit/async/newest.h"

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class QPainter;

namespace kit::ui {

class ImageLoader;

// Paints image into box with rounded corners: Cover crops it to fill the box, Contain scales it to
// fit inside (centred). Nothing is painted for a null image.
enum class ImageFit { Cover, Contain };
void paintImage(QPainter& painter, const QRectF& box, const QImage& image, qreal radius, ImageFit fit = ImageFit::Cover);

class ImageView : public QWidget {
    Q_OBJECT

public:
    enum class State { Empty, Loading, Loaded, Failed };
    Q_ENUM(State)

    // Uses ImageLoader::shared() unless another loader is given.
    explicit ImageView(QWidget* parent = nullptr, ImageLoader* loader = nullptr);

    // An empty URL shows the fallback without any request.
    void setUrl(const QUrl& url);
    QUrl url() const { return url_; }
    // The picture for no URL and for failures; without one a faded picture sign is drawn.
    void setFallback(const QPixmap& fallback);
    void setRadius(qreal radius);
    void setFit(ImageFit fit);
    // The background painted under the picture (and under the fallback); none by default.
    void setBackground(const QColor& color);
    // The size the widget asks for (default 72 x 72).
    void setPreferredSize(const QSize& size);

    State state() const { return state_; }
    QImage image() const { return image_; }

    QSize sizeHint() const override { return preferred_; }

signals:
    void stateChanged(kit::ui::ImageView::State state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setState(State state);

    ImageLoader* loader_;
    QUrl url_;
    QImage image_;
    QPixmap fallback_;
    QColor background_;
    qreal radius_ = 10;
    ImageFit fit_ = ImageFit::Cover;
    QSize preferred_{72, 72};
    State state_ = State::Empty;
    kit::Newest newest_;  // only the picture of the address shown now is applied
};

}  // namespace kit::ui
