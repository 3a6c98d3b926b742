// Labels that show text from the service or the user: always plain text (a QLabel would otherwise
// guess rich text from a "<" in the text and render markup, links or images).
#pragma once

#include <QLabel>

namespace kit::ui {

// A new plain-text label.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);
// Makes an existing label plain text and sets its text.
void setPlainText(QLabel* label, const QString& text);

}  // namespace kit::ui
