// Helpers shared by win32_tests and win32_probe.
#pragma once

#include "desktop_host/win32/placement.h"

#include <windows.h>

#include <cwchar>
#include <ostream>
#include <string>

namespace placement {
// Writes a Rect as width, height and origin, e.g. {10, 10, 1366, 800} prints "1366x800 at (10,
// 10)".
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << "x" << r.height << " at (" << r.x << ", " << r.y << ")";
}
}  // namespace placement

namespace test_support {

inline placement::Rect toRect(const RECT& r) {
    // RECT keeps four edges while Rect keeps an origin and a size, so the size is the edge
    // difference, e.g. left 10 and right 1376 give width 1366.
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

inline std::wstring widen(const std::string& text) {
    // Passing -1 makes the length include the terminator, so a null buffer asks only for the
    // count.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // At least one character, so a failed count (0) still leaves a buffer to end with.
    std::wstring out(std::size_t(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    // Drops the terminator, and on failure leaves an empty string.
    out.resize(std::wcslen(out.c_str()));
    return out;
}

inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first, e.g. byte 0xA3 gives "a3".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace test_support
