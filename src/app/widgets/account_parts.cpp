/*
 * Builds small pieces shared by the back-office pages: a filled floating button kept at a page's
 * bottom right, buttons for a page's bottom bar, a joiner for optional facts, and a decimal text
 * field. floatingButton redraws its icon whenever the theme changes. It also attaches a
 * FloatingAnchor, which is parented to the button, so the anchor is deleted along with the button.
 */
#include "app/widgets/account_parts.h"

#include "app/widgets/pos_fields.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// Keeps the button at the bottom right of its page whenever the page changes size.
class FloatingAnchor : public QObject {
public:
    // The anchor watches the page but belongs to the button. It places the button once right away,
    // so the button is in its corner before any resize arrives.
    FloatingAnchor(QWidget* page, QPushButton* button) : QObject(button), button_(button) {
        page->installEventFilter(this);
        place(page);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Resize and Show cover the page changing size or appearing for the first time;
        // LayoutRequest re-places the button when the page lays itself out again.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
            place(static_cast<QWidget*>(watched));
        }
        // Returning false leaves every event to the page; the filter only watches.
        return false;
    }

private:
    void place(QWidget* page) {
        // adjustSize runs first so that width() and height() match the current text and icon when
        // the corner is worked out.
        button_->adjustSize();
        // Leaves a 16-pixel margin from the right and bottom edges. For example, an 800×600 page
        // with a 140×48 button places it at (644, 536).
        button_->move(page->width() - button_->width() - 16, page->height() - button_->height() - 16);
        // Raising it keeps the button above siblings such as a list that fills the page.
        button_->raise();
    }

    QPushButton* button_;
};

}  // namespace

namespace account_parts {

QPushButton* floatingButton(QWidget* page, const QString& text, ui::Glyph icon) {
    auto* button = new QPushButton(text, page);
    button->setObjectName(QStringLiteral("floatingButton"));
    button->setProperty("role", QStringLiteral("filled"));
    button->setAccessibleName(text);
    button->setMinimumHeight(48);
    // The icon is drawn in the theme's onPrimary colour, so this lambda rebuilds it at creation
    // and again on each theme change.
    const auto paint = [button, icon] {
        button->setIcon(kit::ui::icon(icon.codepoint, ui::currentTheme().scheme.onPrimary, 20));
    };
    paint();
    ui::onThemeChanged(button, paint);
    new FloatingAnchor(page, button);
    return button;
}

QPushButton* barButton(const QString& text, const char* role, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("role", QString::fromLatin1(role));
    button->setAccessibleName(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Absent and empty facts are dropped, so no stray separators appear. For example, {"Cash",
// nullopt, "", "3 items"} gives "Cash · 3 items", and no present facts give an empty string.
QString joinFacts(std::initializer_list<std::optional<QString>> facts) {
    QStringList present;
    for (const std::optional<QString>& fact : facts) {
        if (fact && !fact->isEmpty()) present << *fact;
    }
    return present.join(QStringLiteral(" · "));
}

void keepDecimalDigits(QLineEdit* field) {
    // The validator is parented to the field, so it is deleted along with the field.
    field->setValidator(new NumberFilter(true, field));
    pos_fields::setNumericKeyboard(field, true);
}

}  // namespace account_parts
