// The platform's logo at a given height: the picture at the platform's logo address (the variant
// for dark backgrounds when asked), else the built-in logo.
#pragma once

#include "kit/async/newest.h"
#include "kit/container/container.h"

#include <QImage>
#include <QWidget>

struct Platform;

class BrandLogo : public QWidget {
    Q_OBJECT
public:
    // onDark: the logo stands on a dark or brand-coloured background.
    BrandLogo(kit::Container& container, bool onDark, int height, QWidget* parent = nullptr);

    enum class Source { BuiltIn, Loading, Network };
    Source source() const { return source_; }
    // The address asked for (after common::deviceUrl); empty for the built-in picture.
    QString address() const { return address_; }
    QImage image() const { return image_; }

    // The built-in pictures, for a light background and for a dark one.
    static inline const QString kLogoAsset = QStringLiteral("assets/brand/logo.png");
    static inline const QString kLogoOnDarkAsset = QStringLiteral("assets/brand/logo-light.png");
    // The bundled picture shown until (or instead of) the platform's own.
    static const QString& builtInAsset(bool onDark) { return onDark ? kLogoOnDarkAsset : kLogoAsset; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(const Platform& platform);
    void showBuiltIn();
    void setImage(const QImage& image, Source source);

    kit::Container& container_;
    bool onDark_;
    int height_;
    Source source_ = Source::BuiltIn;
    QString address_;
    QImage image_;
    kit::Newest newest_;  // only the logo of the platform shown now is applied
    kit::Subscription subscription_;
};
