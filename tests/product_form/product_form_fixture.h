// What the product form tests share: a signed-in client on the fake service, the fake clock, a
// photo picker that hands over a file the test names, and a shown window with an overlay host
// holding a page below the form, so the form can close with its result.
#pragma once

#include <QLineEdit>

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/features/inventory/product_form_photo.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/features/pos/scanner_screen.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "platform/image_picker.h"
#include "platform/platform_services.h"
#include "app_fixture.h"
#include "await.h"
#include "kit/async/spawn.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "kit/ui/toggle_switch.h"
#include "snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace product_form_test {

// Hands over the path it holds (none: the user cancelled) and counts the requests.
class HandedPhotoPicker final : public platform::ImagePicker {
public:
    std::optional<QString> path;
    int asked = 0;
    int maxWidth = 0;
    int quality = 0;
    QCoro::Task<std::optional<QString>> pickImage(QString, int width, int imageQuality) override {
        ++asked;
        maxWidth = width;
        quality = imageQuality;
        co_return path;
    }
};

// The answer of GET "inventory/products/options": units 1 "Piece" (pcs) and 2 "Carton" (ctn),
// categories 10 "Drinks" and 11 "Snacks", brand 20 "Acme".
inline boost::json::object formOptions(bool withDefaults = true, bool seeCost = false) {
    boost::json::object options{
        {"categories", boost::json::array{{{"id", 10}, {"name", "Drinks"}}, "junk", {{"id", 11}, {"name", "Snacks"}}}},
        {"brands", boost::json::array{{{"id", 20}, {"name", "Acme"}}}},
        {"units", boost::json::array{{{"id", 1}, {"name", "Piece"}, {"short_name", "pcs"}},
                                     {{"id", 2}, {"name", "Carton"}, {"short_name", "ctn"}},
                                     {{"id", 3}, {"name", "Dozen"}, {"short_name", "dz"}}}},
        {"can", {{"see_cost", seeCost}}},
    };
    if (withDefaults) options["defaults"] = {{"unit_id", 1}, {"tax_type", "percent"}, {"tax_rate", 7.5}};
    return options;
}

// What happened to the form as a page: whether it closed, and its result.
struct FormOutcome {
    bool closed = false;
    std::optional<ProductFormResult> result;
};

inline QCoro::Task<> followForm(QCoro::Task<std::optional<ProductFormResult>> form, std::shared_ptr<FormOutcome> outcome) {
    outcome->result = co_await std::move(form);
    outcome->closed = true;
}

class ProductFormUi {
public:
    ProductFormUi() {
        assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
        kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
        theme(false);
        app.signedInBefore(false);
        app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 2)));
        platform::registry().set<platform::ImagePicker>(picker);
        app.start();
        signedIn = app.waitFor([this] { return app.session() != nullptr; });

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(window.get());
        layout->addWidget(host);
        window->resize(480, 900);
        window->show();
        window->activateWindow();
        exposed = QTest::qWaitForWindowExposed(window.get());
        host->resetTo(new QWidget);
        QCoreApplication::processEvents();
    }
    ~ProductFormUi() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        platform::registry().reset<platform::ImagePicker>();
    }

    static void theme(bool dark) {
        ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
    }

    // Pushes the form and waits until it has loaded (or failed to).
    ProductFormScreen* open(std::optional<qint64> id = std::nullopt) {
        form = new ProductFormScreen(*app.container, id);
        kit::spawn(followForm(host->push<ProductFormResult>(form), outcome));
        pass(300);
        waitFor([this] { return !form || form->isLoaded() || !form->loadErrorText().isEmpty(); });
        QCoreApplication::processEvents();
        return form;
    }

    void pass(int ms) {
        app.clock.advance(ms);
        kit_test::settle();
    }
    bool waitFor(const std::function<bool()>& done, int ms = 5000) { return app.waitFor(done, ms); }
    int count(const char* method, const char* route) { return app.service.count(method, QString::fromUtf8(route)); }
    bool waitForRequests(const char* method, const char* route, int n) {
        return waitFor([&] { return count(method, route) >= n; });
    }

    template <typename T = QWidget>
    T* child(const char* name) const {
        return form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    void click(const char* name) {
        if (auto* button = child<QAbstractButton>(name)) button->click();
        QCoreApplication::processEvents();
    }
    void choose(const char* comboName, const QString& text) {
        auto* box = child<QComboBox>(comboName);
        const int index = box->findText(text);
        box->setCurrentIndex(index);
        emit box->activated(index);
        QCoreApplication::processEvents();
    }
    void toggle(const QString& label) {
        for (auto* toggle : form->findChildren<kit::ui::ToggleSwitch*>()) {
            if (toggle->text() == label) toggle->click();
        }
        QCoreApplication::processEvents();
    }
    void save() {
        click("saveProduct");
        kit_test::settle();
    }

    // The error lines shown under the fields of the form, in page order.
    QStringList errors() const {
        QStringList texts;
        for (auto* label : form->findChildren<QLabel*>(QStringLiteral("fieldError"))) {
            if (label->isVisibleTo(form) && !label->text().isEmpty()) texts << label->text();
        }
        return texts;
    }
    // The text of the message on screen (after the one before it has left), or empty.
    QString toast() {
        pass(200);
        auto* bar = host->messages()->current();
        return bar ? bar->text() : QString();
    }
    kit::Modal* topModal() const { return qobject_cast<kit::Modal*>(host->top()); }
    // Presses the button with this text in the open dialog or sheet.
    bool answer(const QString& buttonText) {
        kit::Modal* modal = topModal();
        if (!modal) return false;
        for (auto* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == buttonText) {
                button->click();
                pass(300);
                return true;
            }
        }
        return false;
    }
    ScannerScreen* scanner() const { return qobject_cast<ScannerScreen*>(host->top()); }

    std::shared_ptr<HandedPhotoPicker> picker = std::make_shared<HandedPhotoPicker>();
    kit_test::AppFixture app;
    std::unique_ptr<QWidget> window;
    kit::OverlayHost* host = nullptr;
    QPointer<ProductFormScreen> form;
    std::shared_ptr<FormOutcome> outcome = std::make_shared<FormOutcome>();
    bool signedIn = false;
    bool exposed = false;
};

// Types a code into the scanner page as a keyboard-wedge scanner does: the code, then Enter.
inline void scanCode(ScannerScreen* scanner, const QString& code) {
    auto* field = scanner->findChild<QLineEdit*>();
    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace product_form_test
