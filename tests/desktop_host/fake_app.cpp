// Stand-ins for the application library that the window program must refuse: one that answers
// another contract version (FAKE_APP_ABI), and one that gives no root view.
#include "app/app_entry.h"

MOXA_APP_EXPORT int moxalune_app_abi() { return FAKE_APP_ABI; }
MOXA_APP_EXPORT void moxalune_register_platform(const MoxaVersionBlock*, int) {}
MOXA_APP_EXPORT void moxalune_system_theme_changed(int) {}
MOXA_APP_EXPORT QWidget* moxalune_app_start(QWidget*, int, const char* const*) { return nullptr; }
MOXA_APP_EXPORT int moxalune_app_close_requested(QWidget*) { return MOXA_CLOSE_NOW; }
MOXA_APP_EXPORT int moxalune_app_session_ending(QWidget*) { return MOXA_CLOSE_NOW; }
MOXA_APP_EXPORT int moxalune_app_exit_code() { return 0; }
