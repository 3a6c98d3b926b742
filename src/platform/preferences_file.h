// The preference store kept as one JSON object in a file of the app-support folder.
#pragma once

#include "platform/preferences.h"
#include "platform/version_info.h"

#include <memory>

namespace platform {

// "<app-support folder>/preferences.json".
QString preferencesPath(const VersionInfo& version);

// Loads the file at once (synchronously). A file that is missing, unreadable, not JSON or not an
// object gives empty preferences; it is replaced on the next write. Every write saves the whole
// current map through replaceFile; writes that arrive while one is saving are saved together by
// the next one.
std::shared_ptr<Preferences> openPreferences(const QString& path);

}  // namespace platform
