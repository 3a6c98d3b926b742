// The one way a form is built. A form page binds its fields to a typed draft (the area client
// writes the draft's body), shows the service's field errors under the field of the same key,
// owns the save bar and one kit::ui::Actions group, and closes itself once saved:
//
//   class NoteFormScreen : public FormPage {
//   public:
//       NoteFormScreen(kit::Container& c) : FormPage(u"New note"_s, u"saveNote"_s), container_(c) {
//           auto* text = new QLineEdit;
//           forms::bind(text, draft_.text);                       // the field writes the draft
//           addField(u"Note"_s, text, u"text"_s)->check = [text]() -> std::optional<QString> {
//               if (text->text().trimmed().isEmpty()) return u"Write the note."_s;
//               return std::nullopt;
//           };
//           setSaveText(u"Save note"_s);
//       }
//   private:
//       QCoro::Task<> save() override {                           // the save button and Enter
//           if (!form()->validate()) co_return;                   // the checks, under their fields
//           auto shown = kit::pageGuard(this);
//           auto saved = co_await form()->send(NotesClient(container_).save(draft_));
//           if (!shown || !saved) co_return;                      // refused: errors and toast shown
//           finish(saved->message, u"Saved."_s, true);
//       }
//       kit::Container& container_;
//       NoteDraft draft_;
//   };
#pragma once

#include "app/core/api_client.h"
#include "app/widgets/toast.h"
#include "kit/async/outcome.h"
#include "kit/nav/navigator.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class PageBar;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace kit::ui {
class Actions;
class GrowingTextInput;
class ToggleSwitch;
}  // namespace kit::ui

// A field under its label, with an optional hint line and an error line below it. The error line
// shows the field's own check when it failed, else the first of the service's sentences for the
// field's key; the hint hides while an error shows. The label names the control for assistive
// technology.
class FormField : public QWidget {
    Q_OBJECT
public:
    // The error line is named key + "Error" ("fieldError" for a field made without a key).
    FormField(const QString& label, QWidget* control, const QString& key = QString(), QWidget* parent = nullptr);

    QWidget* control() const { return control_; }
    QLabel* caption() const { return caption_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* hintLabel() const { return hint_; }
    const QString& key() const { return key_; }
    // The key of the service's field errors that show here (a row's key follows its place).
    void setKey(const QString& key) { key_ = key; }
    void setLabel(const QString& label);
    void setHint(const QString& hint);
    // A small button at the end of the control's row.
    QToolButton* addTrailingButton(char32_t glyph, const QString& name, std::function<void()> onPress);
    // A control of the page's own at the end of the control's row (one that paints itself).
    void addTrailing(QWidget* widget);

    // The rule checked when saving; answers its sentence when it is broken.
    std::function<std::optional<QString>()> check;
    // Runs the check; false when it failed.
    bool validate();
    void clearCheck();
    void showServiceErrors(const ApiException::FieldErrors& errors);
    // The sentence shown now, empty for none.
    QString errorText() const;

private:
    void present();
    void restyle();

    QWidget* control_;
    QString key_;
    QLabel* caption_;
    QLabel* hint_;
    QLabel* error_;
    QList<std::pair<QToolButton*, char32_t>> trailing_;
    QString checkError_;
    QString serviceError_;
};

namespace forms {

// Binds a control to a member of a draft: the control's value goes into it now and on every
// change. The draft lives as long as the page that holds it and the control.
void bind(QLineEdit* field, QString& text);
void bind(QLineEdit* field, std::optional<double>& number);  // readNumber of the text
void bind(kit::ui::GrowingTextInput* field, QString& text);
void bind(QComboBox* box, std::optional<qint64>& id);        // the chosen entry's id; none for an entry without one
void bind(kit::ui::ToggleSwitch* toggle, bool& on);
// A number the service sent: the field shows it (money::formatQuantity, empty for none), and number
// holds it while the field shows that text (it may hold fewer decimals: a field left alone sends
// what it loaded), else readNumber of the text.
void bindLoaded(QLineEdit* field, std::optional<double>& number, std::optional<double> loaded);

// The trimmed text read as a number; none when it does not read as one.
std::optional<double> readNumber(const QString& text);

// Marks a control as holding an error (the style sheet's [error="true"]), polishing it only when
// the mark changes.
void setErrorLook(QWidget* control, bool error);

// The fields of a form and what they share: the one group of the form's actions, the checks run
// before a save, the service's field errors under the field of each key, and the save's request.
class Form : public QObject {
    Q_OBJECT
public:
    // page: the page whose guard, toasts and focus the form uses.
    explicit Form(QWidget* page);

    QWidget* page() const { return page_; }
    // The form's one group: its save, and whatever else sends for it (a delete, adding a line).
    kit::ui::Actions* actions() const { return actions_; }

    // Registers a field (rows may come and go: a field destroyed leaves the form).
    FormField* add(FormField* field);
    // An error line that is no FormField's (a date row): it shows the errors of key, and look is
    // marked as holding them.
    void addLine(const QString& key, QLabel* line, QWidget* look = nullptr);

    // Runs the check of every field that shows (a hidden field's check is cleared); the keyboard
    // goes to the field that failed highest on the page (then the leftmost). The service's sentences stay under the other fields.
    bool validate();
    // The service's field errors under their fields (each key's first sentence), none elsewhere.
    void showErrors(const ApiException::FieldErrors& errors);
    void clearErrors() { showErrors({}); }
    // What shows of the service now, for a form that shows it again after its rows moved.
    const ApiException::FieldErrors& errors() const { return errors_; }
    // Enter in field presses button on the user's behalf.
    void submitOnEnter(QLineEdit* field, QAbstractButton* button);

    // What a request's end leaves to show: the value, or none once its failure was shown (a
    // refusal's field errors under their fields and its sentence as an error toast; another
    // user-facing failure, a file that could not be read, as an error toast). Other failures go on.
    template <typename T>
    std::optional<T> settle(kit::Outcome<T>& outcome) {
        if (const auto refusal = outcome.template failure<ApiException>()) {
            showErrors(refusal->fieldErrors());
            toast::show(page_, refusal->message(), true);
            return std::nullopt;
        }
        if (const auto problem = outcome.template failure<kit::UserError>()) {
            toast::show(page_, problem->message(), true);
            return std::nullopt;
        }
        outcome.rethrow();
        return outcome.take();
    }
    // Sends a save: the service's errors go, the request is awaited and settled. None once the
    // page has left (a failure other than a user-facing one still goes on) or once its failure
    // was shown.
    template <typename T>
    QCoro::Task<std::optional<T>> send(QCoro::Task<T> request) {
        auto shown = kit::pageGuard(page_);
        QPointer<Form> self(this);
        clearErrors();
        kit::Outcome<T> outcome = co_await kit::outcomeOf(std::move(request));
        if (!shown || !self) {
            if (!outcome.template failedWith<kit::UserError>()) outcome.rethrow();
            co_return std::nullopt;
        }
        co_return self->settle(outcome);
    }
    // The same for a request that answers nothing: true once it went through.
    QCoro::Task<bool> send(QCoro::Task<> request);

private:
    struct Line {
        QString key;
        QPointer<QLabel> line;
        QPointer<QWidget> look;
    };

    QWidget* page_;
    kit::ui::Actions* actions_;
    QList<QPointer<FormField>> fields_;
    QList<Line> lines_;
    ApiException::FieldErrors errors_;
};

}  // namespace forms

// A page that is one form: the page bar with the title, the fields in a scrolling column, and the
// save bar with its button at the bottom. The save button and Enter in a field run save() through
// the form's group; while it runs the button reads "Saving…" and no control of the group takes a
// press. finish() closes the page once its save went through.
class FormPage : public QWidget {
    Q_OBJECT
public:
    // saveName: the save button's object name.
    FormPage(const QString& title, const QString& saveName, QWidget* parent = nullptr);

    PageBar* bar() const { return bar_; }
    forms::Form* form() const { return form_; }
    kit::ui::Actions* actions() const;
    QPushButton* saveButton() const { return save_; }
    QWidget* saveBar() const { return saveBar_; }
    // The scrolling column's widget and layout, where the fields go.
    QWidget* body() const { return body_; }
    QVBoxLayout* column() const { return column_; }
    // Shows content in place of the scrolling column (a form that loads before it shows).
    void setContent(QWidget* content);

    // A labelled field in layout (the column when none), registered with the form; Enter in a
    // line edit saves.
    FormField* addField(const QString& label, QWidget* control, const QString& key, QVBoxLayout* layout = nullptr);

    // The save button's name while no save runs (and its accessible name).
    void setSaveText(const QString& idle);
    // Whether the button reads "Saving…" from the press (the default), or only from
    // showSaving(), for a save that asks or checks before it sends.
    void setSavingFromPress(bool fromPress) { savingFromPress_ = fromPress; }
    void showSaving();
    bool saving() const;

protected:
    // Tab runs through the page as it is laid out (the save bar is made before the fields); a page
    // that makes controls while it shows orders them again itself (kit::ui::orderTabsAsLaidOut).
    void showEvent(QShowEvent* event) override;
    // The work of the save button and of Enter in a field, run through the form's group.
    virtual QCoro::Task<> save() = 0;
    // A save that went through: the service's sentence (or fallback) as a toast, and the page
    // closes with result. The save is never offered again, also while the page leaves.
    template <typename T>
    void finish(const std::optional<QString>& message, const QString& fallback, T result) {
        saveDone(message, fallback);
        kit::Navigator::close(this, std::move(result));
    }
    // The same without closing (the page gives way to another itself).
    void saveDone(const std::optional<QString>& message, const QString& fallback);

private:
    void showSaveText();

    PageBar* bar_;
    forms::Form* form_;
    QWidget* content_;
    QWidget* body_;
    QVBoxLayout* column_;
    QWidget* saveBar_;
    QPushButton* save_;
    QString idleText_;
    bool savingFromPress_ = true;
    bool savingShown_ = false;
};
