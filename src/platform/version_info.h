// The window program's version block, as the application reads it: the installed version, and the
// company and product names that name the application-support folder.
#pragma once

#include <QString>

namespace platform {

struct VersionInfo {
    QString companyName;
    QString productName;
    QString productVersion;  // major.minor.patch+build, e.g. "1.0.6+17"
};

// The folder that holds the application's own files (the till folder, the preference file):
// on Linux the XDG data folder + company + product, on Windows %APPDATA%\company\product.
// An override (tests, portable runs) takes precedence when set.
QString appSupportDir(const VersionInfo& version);
void setAppSupportDirOverride(const QString& dir);

}  // namespace platform
