// Every message that comes on screen in a window's message area while the log lives, in order, also
// one cut short by the next before a test could look at it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace kit {
class OverlayHost;
}

namespace kit_test {

class MessageLog : public QObject {
public:
    explicit MessageLog(kit::OverlayHost* host);
    ~MessageLog() override;

    // The texts of the messages shown so far.
    const QStringList& texts() const { return texts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<kit::OverlayHost> host_;
    QStringList texts_;
};

}  // namespace kit_test
