// A one-line search input: a search sign at the start (painted, not exposed to assistive
// technology) and, while it holds text, a "Clear" cross that empties it. Enter submits
// (returnPressed) and the field keeps the focus.
#pragma once

#include "kit/ui/icon_line_edit.h"

class QAction;

namespace kit::ui {

class SearchField : public IconLineEdit {
    Q_OBJECT

public:
    // The placeholder is also the accessible name unless one is set.
    explicit SearchField(const QString& placeholder = {}, QWidget* parent = nullptr);

    // "Clear": shown only while there is text.
    QAction* clearAction() const { return clear_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    QAction* clear_;
};

}  // namespace kit::ui
