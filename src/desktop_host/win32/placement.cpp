#include "desktop_host/win32/placement.h"

namespace placement {

Rect scaled(Point origin, Size size, unsigned dpi) {
    const double scale = dpi / 96.0;
    // The conversion to int truncates toward zero, also for origins left of or above the primary monitor.
    return Rect{int(origin.x * scale), int(origin.y * scale), int(size.width * scale), int(size.height * scale)};
}

Rect mainWindow(unsigned dpi) { return scaled(mainWindowOrigin, mainWindowSize, dpi); }

}  // namespace placement
