// A tonal palette: one hue and chroma, any tone.
#pragma once

#include <QRgb>

namespace kit::color {

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    // Always solved from the palette's own hue and chroma, never from a re-measured colour.
    QRgb tone(double tone) const;

private:
    double hue_;
    double chroma_;
};

}  // namespace kit::color
