// The ESC/POS commands the receipts send, byte for byte. The generator remembers the alignment,
// emphasis and character size it last set, and a text line sends only the changes.
#pragma once

#include <QByteArray>
#include <QString>

namespace escpos {

struct LineStyle {
    bool centre = false;
    bool bold = false;
    bool doubleHeight = false;
    bool operator==(const LineStyle&) const = default;
};

inline constexpr LineStyle kPlain{};
inline constexpr LineStyle kBold{false, true, false};
inline constexpr LineStyle kCentred{true, false, false};
inline constexpr LineStyle kCentredBold{true, true, false};
inline constexpr LineStyle kTitle{true, true, true};
inline constexpr LineStyle kTotal{false, true, true};

class Generator {
public:
    // ESC @; the remembered style goes back to left, not bold, normal size.
    void initialise();
    // ESC $ 0 0, the style changes, FS ., the characters in ISO 8859-1, LF.
    void text(const QString& line, LineStyle style = kPlain);
    // A plain line of that many hyphens.
    void separator(int columns);
    // ESC d n.
    void feed(int lines);
    // Five LF, then GS V 0 (full cut).
    void cut();
    // ESC p: pin 2, 51 x 2 ms on, 48 x 2 ms off.
    void drawerKick();
    // Bytes made elsewhere (raster bands); the remembered style is left alone.
    void raw(const QByteArray& bytes);

    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    LineStyle current_;
};

}  // namespace escpos
