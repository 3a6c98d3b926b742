// The application library's entry points.
#include "app_entry.h"

#include <QLabel>

MOXA_APP_EXPORT int moxalune_app_abi() { return MOXA_APP_ABI; }

MOXA_APP_EXPORT void moxalune_register_platform(const MoxaVersionBlock* version) {
    (void)version;
}

// Builds the root view inside the main window; the arguments are not read.
MOXA_APP_EXPORT QWidget* moxalune_app_start(QWidget* window, int argc, const char* const* argv) {
    (void)argc;
    (void)argv;
    auto* root = new QLabel(QStringLiteral("Moxalune"), window);
    root->setAlignment(Qt::AlignCenter);
    return root;
}
