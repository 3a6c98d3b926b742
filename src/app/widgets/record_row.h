#pragma once

#include "kit/ui/tap_card.h"

#include <QString>

class QLabel;
class StatusChip;

// A row of a list of records (adjustments, transfers): its title, a line of facts (hidden while
// empty) and its status chip, the whole row one button; it shows one record after another. Its
// parts are named "<name>Row", "<name>Title" and "<name>Facts"; lead, when given, stands first.
class RecordRow : public kit::ui::TapCard {
    Q_OBJECT
public:
    RecordRow(const QString& name, bool titleWraps, QWidget* lead = nullptr, QWidget* parent = nullptr);

    // Sets only what differs.
    void showRecord(const QString& title, const QString& facts, const QString& status);

private:
    QLabel* title_;
    QLabel* facts_;
    StatusChip* status_;
};
