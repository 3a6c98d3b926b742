// What the platform is, which version is installed, whether a newer one is published (with its
// notes and "Update now"), and the service's website, terms and privacy pages.
#pragma once

#include "app/screens/page_frame.h"
#include "kit/async/soon.h"
#include "kit/container/container.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace about_screen {

// At most four lines of release notes: one leading "-", "•" or "*" (and the blanks after it) taken
// off each line, the lines trimmed, the empty ones dropped.
QStringList noteLines(const QString& notes);

}  // namespace about_screen

class AboutScreen : public QWidget {
    Q_OBJECT
public:
    explicit AboutScreen(kit::Container& container, QWidget* parent = nullptr);

private:
    void render();
    QWidget* versionCard();
    QWidget* updateBox();
    QWidget* linksCard();

    kit::Container& container_;
    QVBoxLayout* column_;
    QPointer<QWidget> content_;
    kit::Soon redraw_{this, [this] { render(); }};
};
