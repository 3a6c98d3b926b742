#include "platform/system_theme.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace platform {

namespace {

// The portal's Read answers the value wrapped in one variant more than ReadOne does; take off
// every layer.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

// The setting is a uint32: 0 no preference, 1 prefers dark, 2 prefers light.
bool prefersDark(const QVariant& value) {
    const QVariant v = unwrapped(value);
    const int type = v.metaType().id();
    if (type != QMetaType::UInt && type != QMetaType::Int) return false;
    return v.toUInt() == 1;
}

}  // namespace

SystemTheme::SystemTheme(bool dark, QObject* parent) : QObject(parent), dark_(dark) {}

void SystemTheme::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit darkChanged(dark);
}

PortalSystemTheme::PortalSystemTheme(QObject* parent)
    : PortalSystemTheme(QDBusConnection::sessionBus(), kService, 250, parent) {}

PortalSystemTheme::PortalSystemTheme(const QDBusConnection& bus, const QString& service, int firstAnswerMs, QObject* parent)
    : SystemTheme(false, parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    bus_.connect(service, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(service, kPath, kInterface, QStringLiteral("Read"));
    read << kNamespace << kKey;
    const QDBusMessage reply = bus_.call(read, QDBus::Block, firstAnswerMs);
    const auto error = QDBusError(reply).type();
    if (reply.type() != QDBusMessage::ErrorMessage || (error != QDBusError::NoReply && error != QDBusError::Timeout)) {
        applyReply(reply);
        return;
    }
    // The portal is slow to start: take its answer when it comes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        applyReply(w->reply());
        w->deleteLater();
    });
}

void PortalSystemTheme::applyReply(const QDBusMessage& reply) {
    // An error (no portal, no such setting) leaves the light default.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    setDark(prefersDark(reply.arguments().constFirst()));
}

void PortalSystemTheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != kNamespace || key != kKey) return;
    setDark(prefersDark(value.variant()));
}

}  // namespace platform
