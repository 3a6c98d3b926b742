// The words the screens use for the desktop system they run on: where the receipt printer is
// installed, who lists and finds the printers, where the program came from. The screens never ask which
// system it is; they say what these words say.
//
// desktopWords() answers the registered words (tests register either set), else those of the
// system this build runs on.
#pragma once

#include <QString>

namespace platform {

struct DesktopWords {
    QString installPrinterHint;  // under "Printers on this PC"
    QString printersNotListed;   // when asking for the printers failed
    QString driverModeHint;      // under "How to print" for "Any printer"
    QString defaultPrinter;      // the second line of the default printer's row
    QString installedFrom;       // at the end of the About page's "Installed from" row
    // A raw print job found no printer of that name: "%1" is the name between double quotes.
    QString printerNotFound;
};

DesktopWords windowsWords();
// Linux: the printers come from the system's print service.
DesktopWords linuxWords();

// Read on the UI thread: the registry belongs to it. A worker gets a copy.
const DesktopWords& desktopWords();

}  // namespace platform
