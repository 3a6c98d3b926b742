// Where the main window first appears: a place given in logical pixels (96 DPI) scaled to the DPI of
// the monitor it lands on. Portable arithmetic; main_window.h applies it on Windows.
#pragma once

namespace placement {

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The main window's restored place in logical pixels; the size is the outer size, frame included.
inline constexpr Point mainWindowOrigin{10, 10};
inline constexpr Size mainWindowSize{1366, 800};

// Origin and size times dpi / 96, each truncated toward zero to a whole pixel.
Rect scaled(Point origin, Size size, unsigned dpi);

// The main window's outer rectangle, in physical pixels, on a monitor of the given DPI.
Rect mainWindow(unsigned dpi);

}  // namespace placement
