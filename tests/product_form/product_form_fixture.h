// What the product form tests share: the page fixture of tests/support/gui (a signed-in client on
// the fake service, the fake clock and a shown window with an overlay host holding a page below the
// form, so the form can close with its result), and a photo picker that hands over a file the test
// names.
#pragma once

#include <QLineEdit>

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/features/inventory/product_form_photo.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/models/session.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "kit/async/spawn.h"
#include "kit/json/json.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "kit/ui/toggle_switch.h"
#include "page_fixture.h"
#include "platform/image_picker.h"
#include "platform/platform_services.h"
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

class ProductFormUi : public kit_test::PageFixture {
public:
    ProductFormUi() : PageFixture(kit_test::meAnswer("Ada", 2), {480, 900}) {
        provide<platform::ImagePicker>(picker);
        host->resetTo(new QWidget);
        QCoreApplication::processEvents();
    }

    static void theme(bool dark) { setDark(dark); }

    // Pushes the form and waits until it has loaded (or failed to).
    ProductFormScreen* open(std::optional<qint64> id = std::nullopt) {
        form = new ProductFormScreen(*app.container, id);
        kit::spawn(followForm(host->push<ProductFormResult>(form), outcome));
        pass(300);
        waitFor([this] { return !form || form->isLoaded() || !form->loadErrorText().isEmpty(); });
        QCoreApplication::processEvents();
        return form;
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
        return PageFixture::toast();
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
    QPointer<ProductFormScreen> form;
    std::shared_ptr<FormOutcome> outcome = std::make_shared<FormOutcome>();
};

using kit_test::scanCode;

}  // namespace product_form_test
