#include "app/features/auth/pin_setup_screen.h"

#include "app/features/home/placeholder_page.h"
#include "kit/nav/navigator.h"

#include <QLayout>
#include <QPushButton>

PinSetupScreen::PinSetupScreen(kit::Container&, bool offered, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("PinSetupScreen"),
                           offered ? QStringLiteral("Quick sign-in") : QStringLiteral("Sign-in PIN"));
    if (!offered) return;
    auto* notNow = new QPushButton(QStringLiteral("Not now"), this);
    layout()->addWidget(notNow);
    connect(notNow, &QPushButton::clicked, this, [this] {
        if (auto* nav = kit::Navigator::of(this)) nav->closePage(this, false);
    });
}
