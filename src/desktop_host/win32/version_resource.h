// The program's version block as the application reads it: company, product and version.
#pragma once

#include <optional>
#include <string>

namespace version_resource {

struct VersionBlock {
    std::string companyName;
    std::string productName;
    std::string productVersion;  // major.minor.patch+build
};

// "CompanyName", "ProductName" and "ProductVersion" of the string table for language 0x0409, code
// page 1252, in UTF-8. None when the file has no version block or lacks one of the three.
std::optional<VersionBlock> read(const wchar_t* path);

// The same, of the running program's own file.
std::optional<VersionBlock> readOwn();

}  // namespace version_resource
