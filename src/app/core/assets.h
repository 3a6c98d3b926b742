// The application's own files beside the program: data/assets/... in the bundle.
#pragma once

#include <QImage>
#include <QString>

namespace assets {

// The data folder beside the program, or the override.
QString dataDir();
// Tests and tools point this at another folder holding an "assets" folder; empty restores the bundle.
void setDataDirOverride(const QString& dataDir);
// An asset by its name as the application uses it ("assets/brand/logo.png").
QString path(const QString& name);
// A picture among the assets, decoded once for the run and shared; a null image when it cannot be
// read. Any thread may ask (a worker decodes the first page's pictures while the window is built).
QImage image(const QString& name);

}  // namespace assets
