// Network connectivity change events. Each event carries the kinds of connection now available
// ("wifi", "ethernet", "mobile", "other"), or just "none" when there is no connection.
#pragma once

#include <QObject>
#include <QStringList>

namespace platform {

class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connectivity() override = default;
    // The kinds right now (best effort).
    virtual QStringList current() const = 0;

signals:
    void changed(const QStringList& kinds);
};

// The system's connectivity (Qt's network information backend); never fails: without a backend it
// reports "other" and sends no events. The backend is loaded half a second (on kit::clock()) after
// the start (kit::startUp), not with the program.
std::shared_ptr<Connectivity> makeSystemConnectivity();

}  // namespace platform
