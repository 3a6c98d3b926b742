/*
 * Finds the running program's file, loads its whole version block and takes three strings from one
 * fixed string table, converting each from UTF-16 to UTF-8; if any string is missing, the whole
 * answer is none.
 */
#include "desktop_host/win32/version_resource.h"

#include "desktop_host/win32/command_line.h"

#include <windows.h>

#include <vector>

namespace version_resource {

namespace {

std::optional<std::string> stringValue(const std::vector<BYTE>& block, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // A query that succeeds but hands back no pointer counts as absent as well.
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return std::nullopt;
    // The length counts characters and usually the terminator; a value is not trusted to end in one.
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return command_line::WideToUtf8(text.c_str());
}

std::wstring ownPath() {
    // Starts at MAX_PATH and doubles; GetModuleFileNameW fills the whole buffer when it truncates,
    // so only a length below the size shows that the whole path fit.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A zero return is a failure; the empty path makes readOwn answer none.
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // truncated: a long path
    }
}

}  // namespace

std::optional<VersionBlock> read(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return std::nullopt;
    // The buffer must outlive every stringValue call, since VerQueryValueW answers pointers into
    // it.
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return std::nullopt;
    auto company = stringValue(block, L"CompanyName");
    auto product = stringValue(block, L"ProductName");
    auto version = stringValue(block, L"ProductVersion");
    if (!company || !product || !version) return std::nullopt;
    return VersionBlock{std::move(*company), std::move(*product), std::move(*version)};
}

std::optional<VersionBlock> readOwn() {
    const std::wstring path = ownPath();
    if (path.empty()) return std::nullopt;
    return read(path.c_str());
}

}  // namespace version_resource
