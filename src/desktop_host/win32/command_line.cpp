#include "desktop_host/win32/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace command_line {

std::string WideToUtf8(const wchar_t* text) {
    if (!text) return {};
    // WC_ERR_INVALID_CHARS makes a lone surrogate fail the whole conversion instead of becoming U+FFFD.
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1) return {};  // 0: cannot be converted; 1: only the terminator
    std::string out(std::size_t(needed - 1), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, int(std::wcslen(text)), out.data(),
                                              needed - 1, nullptr, nullptr);
    if (converted == 0) return {};
    return out;
}

std::vector<std::string> CollectCommandLine() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

}  // namespace command_line
