// The program's arguments as the application receives them: UTF-8, without the program path.
#pragma once

#include <string>
#include <vector>

namespace command_line {

// UTF-16 (zero-terminated, or null) to UTF-8. Null, the empty text and text that cannot be
// converted (a lone surrogate) all give the empty text; utf16_text::toUtf8 is its portable twin.
std::string WideToUtf8(const wchar_t* text);

// The process's arguments after the program path, in order, each through WideToUtf8. Empty when
// the system cannot split the command line.
std::vector<std::string> CollectCommandLine();

}  // namespace command_line
