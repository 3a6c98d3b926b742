// Finding a short text in a long one quickly: the till searches its whole catalogue on every
// keystroke.
#pragma once

#include <cstddef>
#include <string_view>

namespace text_find {

// Where needle starts in text at or after from; npos when it does not occur (or is empty).
// The first and the last character of needle are compared at eight places at once, and only
// where both agree is the rest compared.
std::size_t find(std::u16string_view text, std::u16string_view needle, std::size_t from = 0);

}  // namespace text_find
