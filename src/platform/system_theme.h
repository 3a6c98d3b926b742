// Whether the system prefers a dark appearance, and when that changes.
//
// SystemTheme itself is a settable value (tests register one and call setDark); the backends are
// subclasses that call setDark with what the system says. On Linux PortalSystemTheme reads the
// desktop portal; a Windows backend reads the registry's AppsUseLightTheme and calls
// setDark(value == 0) at start and on every change.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusVariant;

namespace platform {

class SystemTheme : public QObject {
    Q_OBJECT
public:
    explicit SystemTheme(bool dark = false, QObject* parent = nullptr);

    bool isDark() const { return dark_; }
    // Emits darkChanged only when the value changes.
    void setDark(bool dark);

signals:
    void darkChanged(bool dark);

private:
    bool dark_;
};

// The freedesktop portal's "color-scheme" appearance setting: 1 prefers dark; anything else, or no
// portal answering, is light. The first answer is waited for briefly so the first frame has the
// right theme; a slower portal's answer, and every later change, arrives through darkChanged.
class PortalSystemTheme : public SystemTheme {
    Q_OBJECT
public:
    explicit PortalSystemTheme(QObject* parent = nullptr);
    // The bus and service to ask, for tests; the object path and interface are the portal's.
    PortalSystemTheme(const QDBusConnection& bus, const QString& service, int firstAnswerMs = 250, QObject* parent = nullptr);

    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kKey = QStringLiteral("color-scheme");

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void applyReply(const QDBusMessage& reply);

    QDBusConnection bus_;
};

}  // namespace platform
