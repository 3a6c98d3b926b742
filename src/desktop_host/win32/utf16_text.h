// UTF-16 to UTF-8 by the rules the window program applies to its arguments. Portable, so the rules
// are tested on every build; on Windows command_line::WideToUtf8 does the same through the system.
#pragma once

#include <string>
#include <string_view>

namespace utf16_text {

// The UTF-8 form of the whole view (an embedded NUL is kept). Text that is not valid UTF-16 (a
// surrogate without its partner) converts to the empty text, never to a replacement character.
std::string toUtf8(std::u16string_view text);

}  // namespace utf16_text
