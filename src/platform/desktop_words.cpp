/*
 * Builds two fixed sets of printer and origin wording, one per desktop system, and hands the
 * screens one of them. A set registered in the service registry wins; otherwise the set of the
 * system this build was compiled for is made once and kept for the program's life.
 */
#include "platform/desktop_words.h"

#include "platform/platform_services.h"

namespace platform {

DesktopWords windowsWords() {
    return {
        .installPrinterHint = QStringLiteral("Install the receipt printer in Windows first (Settings → Bluetooth & devices → "
                                             "Printers & scanners, or the driver that came with it), then choose it here."),
        .printersNotListed = QStringLiteral("Windows did not list its printers."),
        .driverModeHint = QStringLiteral("Prints through the Windows printer driver. Use this if the printer does not "
                                         "understand receipt-printer commands."),
        .defaultPrinter = QStringLiteral("Windows default printer"),
        .installedFrom = QStringLiteral("Windows"),
        .printerNotFound = QStringLiteral("Windows could not find the printer %1. Check it is switched on and plugged in."),
    };
}

DesktopWords linuxWords() {
    return {
        .installPrinterHint = QStringLiteral("Add the receipt printer to the system's print service first (Settings → "
                                             "Printers, or the driver that came with it), then choose it here."),
        .printersNotListed = QStringLiteral("The system's print service did not list its printers."),
        .driverModeHint = QStringLiteral("Prints through the printer's driver in the system's print service. Use this if "
                                         "the printer does not understand receipt-printer commands."),
        .defaultPrinter = QStringLiteral("System default printer"),
        .installedFrom = QStringLiteral("Linux"),
        .printerNotFound = QStringLiteral("The system's print service could not find the printer %1. Check it is switched on "
                                          "and plugged in."),
    };
}

const DesktopWords& desktopWords() {
    // The registry is asked on every call, so a set registered after an earlier call is still
    // answered from then on.
    if (auto registered = registry().find<DesktopWords>()) return *registered;
#if defined(Q_OS_WIN)
    // Made on the first call that finds nothing registered, then reused. The preprocessor picks
    // only this build's set, though both makers stay callable for tests.
    static const DesktopWords words = windowsWords();
#else
    static const DesktopWords words = linuxWords();
#endif
    return words;
}

}  // namespace platform
