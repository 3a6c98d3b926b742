// How the client looks in GUI tests: its theme in the default brand colour, and the icon font and
// data folder of the bundle in the build tree.
#pragma once

namespace kit_test {

// The client's light or dark theme in the default brand colour.
void applyAppTheme(bool dark);
// Loads the icon font of the bundle's data folder; true once loaded.
bool loadAppIconFont();
// Points the client's data folder at the bundle's (or, with false, back at its usual place).
void useAppDataDir(bool bundle = true);

}  // namespace kit_test
