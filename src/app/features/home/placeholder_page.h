// A page that stands in for one that is still being built: its title in the top bar and in the body.
// Each stand-in lives in the real page's own file and derives from this.
#pragma once

#include <QString>
#include <QWidget>

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }

private:
    QString title_;
};
