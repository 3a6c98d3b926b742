/*
 * Builds widgets shared by back-office forms and lists. A floating button is kept in its page's
 * bottom-right corner by an event filter object that the button owns. Bar and save buttons carry
 * style-sheet roles. labelled() wraps a field with a caption and a hidden error line, and
 * showFieldError(s) later fill those lines from the service's field errors and restyle the field.
 * The file also has small helpers that join facts, toast an action's answer and read a typed
 * number.
 */
#include "app/features/business/account_parts.h"

#include "app/features/pos/pos_fields.h"
#include "app/widgets/toast.h"
#include "kit/ui/labels.h"

#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Keeps the button at the bottom right of its page whenever the page changes size.
class FloatingAnchor : public QObject {
public:
    // The button is the filter's parent, so the filter is deleted with the button. The filter is
    // installed on the page, and the button is placed once right away.
    FloatingAnchor(QWidget* page, QPushButton* button) : QObject(button), button_(button) {
        page->installEventFilter(this);
        place(page);
    }

protected:
    // Resize, Show and LayoutRequest all reposition the button. Returning false lets the page
    // still handle every event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
            place(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    void place(QWidget* page) {
        // adjustSize comes first so the width and height used below match the current text and
        // icon. On a 400 × 700 page, a 160 × 48 button is moved to (224, 636). raise keeps it
        // above any sibling added after it.
        button_->adjustSize();
        button_->move(page->width() - button_->width() - 16, page->height() - button_->height() - 16);
        button_->raise();
    }

    QPushButton* button_;
};

}  // namespace

namespace account_parts {

QPushButton* floatingButton(QWidget* page, const QString& text, ui::Glyph icon) {
    // The button is in no layout, and FloatingAnchor alone sets its position. Its icon is
    // repainted in the theme's onPrimary colour whenever the theme changes.
    auto* button = new QPushButton(text, page);
    button->setObjectName(QStringLiteral("floatingButton"));
    button->setProperty("role", QStringLiteral("filled"));
    button->setAccessibleName(text);
    button->setMinimumHeight(48);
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
    // The role is stored as a QString property that the style sheet matches on.
    button->setProperty("role", QString::fromLatin1(role));
    button->setAccessibleName(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// page must already have a layout, because page->layout() is used without a check. The button gets
// no text here.
QPushButton* saveBar(QWidget* page, const QString& objectName) {
    auto* bottom = new QWidget(page);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    auto* button = new QPushButton(bottom);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("filled"));
    bottomLayout->addWidget(button);
    page->layout()->addWidget(bottom);
    return button;
}

// For example, {"12 Mar", none, "", "cash"} gives "12 Mar · cash". Missing and empty facts are
// both dropped, and no facts give an empty string.
QString joinFacts(std::initializer_list<std::optional<QString>> facts) {
    QStringList present;
    for (const std::optional<QString>& fact : facts) {
        if (fact && !fact->isEmpty()) present << *fact;
    }
    return present.join(QStringLiteral(" · "));
}

void toastAnswer(const QWidget* context, const boost::json::object& answer, const QString& fallback) {
    // The save has happened: a message of an odd shape only loses its wording.
    QString text = fallback;
    // A missing key, a value that is not a string, or a string of only blanks all fall back to the
    // fallback text.
    if (const auto* message = answer.if_contains("message"); message && message->is_string()) {
        const QString said = QString::fromUtf8(message->as_string().data(), qsizetype(message->as_string().size()));
        if (!said.trimmed().isEmpty()) text = said;
    }
    toast::show(context, text);
}

// The field is reparented into the box and named after the label. The caption and the error line
// are both restyled on theme changes.
LabelledField labelled(const QString& label, QWidget* field, const QString& key, QWidget* parent) {
    LabelledField out;
    out.box = new QWidget(parent);
    auto* column = new QVBoxLayout(out.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = kit::ui::plainLabel(label, out.box);
    ui::setTextStyle(caption, 13, QFont::Medium, ui::secondaryTextColor());
    ui::onThemeChanged(caption, [caption] { ui::setTextStyle(caption, 13, QFont::Medium, ui::secondaryTextColor()); });
    column->addWidget(caption);
    field->setParent(out.box);
    field->setAccessibleName(label);
    // Dropdowns stand as tall as the text fields beside them.
    if (qobject_cast<QComboBox*>(field)) field->setMinimumHeight(44);
    column->addWidget(field);
    out.error = kit::ui::plainLabel(QString(), out.box);
    out.error->setObjectName(key + QStringLiteral("Error"));
    out.error->setWordWrap(true);
    const auto paint = [line = out.error] { ui::setTextStyle(line, 12, QFont::Normal, ui::currentTheme().scheme.error); };
    paint();
    ui::onThemeChanged(out.error, paint);
    // The error line starts hidden, and only showFieldError shows it.
    out.error->hide();
    column->addWidget(out.error);
    // Making the field the caption's buddy lets a mnemonic in the label move focus to the field.
    caption->setBuddy(field);
    return out;
}

void showFieldError(QLabel* line, QWidget* field, const ApiException::FieldErrors& errors, const QString& key) {
    // A key the errors lack gives an empty list, so the line is cleared and hidden. Only the first
    // sentence is shown.
    const QStringList sentences = errors.value(key);
    const bool failed = !sentences.isEmpty();
    line->setText(failed ? sentences.first() : QString());
    line->setVisible(failed);
    // The "error" property is rewritten only when it changes. unpolish and polish then make the
    // style sheet match it again, since a property change alone does not restyle the widget. A
    // null field updates only the line.
    if (field && field->property("error").toString() != (failed ? u"true" : u"false")) {
        field->setProperty("error", failed ? QStringLiteral("true") : QStringLiteral("false"));
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
}

void showFieldErrors(const QList<ErrorLine>& lines, const ApiException::FieldErrors& errors) {
    for (const ErrorLine& e : lines) showFieldError(e.line, e.field, errors, e.key);
}

void keepDecimalDigits(QLineEdit* field) {
    // The validator is parented to the field, so it is deleted with it.
    field->setValidator(new NumberFilter(true, field));
    pos_fields::setNumericKeyboard(field, true);
}

std::optional<double> readNumber(const QString& text) {
    bool ok = false;
    // " 12.5 " gives 12.5, while "", "abc" and text that parses to infinity or NaN give none.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace account_parts
