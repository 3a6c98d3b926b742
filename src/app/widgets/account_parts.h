// Pieces the back-office pages share: the floating button over a list, the bottom bar's buttons,
// the owed and credit colours, facts joined on one line and the decimal field.
#pragma once

#include "app/widgets/ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <initializer_list>

namespace account_parts {

inline const QColor kOwedColor{0xDC, 0x26, 0x26};
inline const QColor kCreditColor{0x16, 0xA3, 0x4A};

// An extended button that floats at the bottom right of page, above whatever page shows there.
QPushButton* floatingButton(QWidget* page, const QString& text, ui::Glyph icon);

// A button of a page's bottom bar in a style-sheet role ("filled", "outlined"), named by its
// text and as wide as the bar lets it be.
QPushButton* barButton(const QString& text, const char* role, QWidget* parent);

// The facts that are present and not empty, joined with " · ".
QString joinFacts(std::initializer_list<std::optional<QString>> facts);

// A text field whose typed and pasted text keeps only digits and ".".
void keepDecimalDigits(QLineEdit* field);

}  // namespace account_parts
