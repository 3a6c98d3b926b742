/*
 * Walks the UTF-16 units in order, joins each surrogate pair into one code point and writes every
 * code point as one to four UTF-8 bytes; the first unpaired surrogate stops the walk and the
 * result is empty.
 */
#include "desktop_host/win32/utf16_text.h"

namespace utf16_text {

namespace {
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The byte count follows the range: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four; for example U+00E9 gives 0xC3 0xA9.
void append(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xC0 | (point >> 6));
        out += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += char(0xE0 | (point >> 12));
        out += char(0x80 | ((point >> 6) & 0x3F));
        out += char(0x80 | (point & 0x3F));
    } else {
        out += char(0xF0 | (point >> 18));
        out += char(0x80 | ((point >> 12) & 0x3F));
        out += char(0x80 | ((point >> 6) & 0x3F));
        out += char(0x80 | (point & 0x3F));
    }
}
}  // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // One byte per unit is the least the output can take.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1])) return {};
            const char16_t low = text[++i];
            // For example 0xD83D then 0xDE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600, written as
            // four bytes.
            append(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        } else if (isLowSurrogate(unit)) {
            return {};
        } else {
            append(out, unit);
        }
    }
    return out;
}

}  // namespace utf16_text
