#include "app/features/auth/login_screen.h"

#include "app/features/home/placeholder_page.h"

LoginScreen::LoginScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("LoginScreen"), QStringLiteral("Sign in"));
}
