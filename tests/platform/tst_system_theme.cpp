/*
 * Tests SystemTheme, a dark flag that signals only real changes, and PortalSystemTheme, which
 * reads the color scheme from the desktop portal's Settings interface over D-Bus. FakePortal is
 * registered under a name unique to each case, at PortalSystemTheme::kPath, and answers Read from
 * its value field. sendChange emits SettingChanged signals as the portal would. The cases cover a
 * missing portal, the shapes of a first answer, later changes and an answer that comes after the
 * first wait.
 */
#include "platform/system_theme.h"
#include "await.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <optional>

using platform::PortalSystemTheme;

namespace {

// Stands in for the desktop portal's Settings interface on the session bus.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::optional<QVariant> value;  // what Read answers; none answers "not found"

public slots:
    // Replies NotFound when no value is set or another setting is asked for. Otherwise it returns
    // the value inside a QDBusVariant.
    Q_SCRIPTABLE QDBusVariant Read(const QString& group, const QString& key) {
        if (!value || group != PortalSystemTheme::kNamespace || key != PortalSystemTheme::kKey) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(*value);
    }
};

// The rows use 1 for dark, 0 for no preference and 2 for light, each sent as an unsigned integer.
QVariant scheme(uint value) { return QVariant::fromValue(value); }
// Read answers the value inside one more variant.
QVariant wrapped(const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); }

// The value goes inside a QDBusVariant, as the portal sends it.
void sendChange(QDBusConnection bus, const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(PortalSystemTheme::kPath, PortalSystemTheme::kInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QVERIFY(bus.send(signal));
}

QString uniqueService(const char* stem) {
    // The stem keeps cases apart and the process id keeps test runs apart, so no case finds a name
    // that is already owned.
    return QStringLiteral("org.moxalune.test.%1.p%2").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
}

}  // namespace

// Lets std::optional<QVariant> be a QTest data column.
Q_DECLARE_METATYPE(std::optional<QVariant>)

class SystemThemeTest : public QObject {
    Q_OBJECT
private slots:
    void settableValueSignalsOnlyChanges() {
        platform::SystemTheme theme;
        QVERIFY(!theme.isDark());
        QSignalSpy spy(&theme, &platform::SystemTheme::darkChanged);
        // false to false emits nothing, and neither does the second setDark(true) below.
        theme.setDark(false);
        QCOMPARE(spy.count(), 0);
        theme.setDark(true);
        theme.setDark(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(theme.isDark());
        theme.setDark(false);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
    }

    // Nobody owns the name (or there is no bus at all): light.
    void noPortalIsLight() {
        // No fake is registered under this name, so the theme falls back to light.
        PortalSystemTheme theme(QDBusConnection::sessionBus(), uniqueService("absent"));
        QVERIFY(!theme.isDark());
    }

    void firstAnswer_data() {
        QTest::addColumn<std::optional<QVariant>>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefers dark") << std::optional(wrapped(scheme(1))) << true;
        // A value without the extra variant is accepted as well.
        QTest::newRow("prefers dark, one variant") << std::optional(scheme(1)) << true;
        QTest::newRow("no preference") << std::optional(wrapped(scheme(0))) << false;
        QTest::newRow("prefers light") << std::optional(wrapped(scheme(2))) << false;
        // A string "1" is not a number and reads as light.
        QTest::newRow("not a number") << std::optional(wrapped(QVariant(QStringLiteral("1")))) << false;
        QTest::newRow("setting not found") << std::optional<QVariant>() << false;
    }
    void firstAnswer() {
        QFETCH(std::optional<QVariant>, value);
        QFETCH(bool, dark);
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) QSKIP("no session bus");
        const QString service = uniqueService("first");
        FakePortal portal;
        portal.value = value;
        QVERIFY(bus.registerService(service));
        // ExportScriptableSlots exports Read, which is marked Q_SCRIPTABLE.
        QVERIFY(bus.registerObject(PortalSystemTheme::kPath, &portal, QDBusConnection::ExportScriptableSlots));
        {
            // The scope destroys the theme before the fake portal is unregistered.
            PortalSystemTheme theme(bus, service);
            QCOMPARE(theme.isDark(), dark);
        }
        bus.unregisterObject(PortalSystemTheme::kPath);
        bus.unregisterService(service);
    }

    void followsChanges() {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) QSKIP("no session bus");
        const QString service = uniqueService("changes");
        FakePortal portal;
        portal.value = wrapped(scheme(0));
        QVERIFY(bus.registerService(service));
        QVERIFY(bus.registerObject(PortalSystemTheme::kPath, &portal, QDBusConnection::ExportScriptableSlots));
        {
            PortalSystemTheme theme(bus, service);
            QSignalSpy spy(&theme, &platform::SystemTheme::darkChanged);
            QVERIFY(!theme.isDark());

            // Other settings and other namespaces are not ours.
            sendChange(bus, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), scheme(1));
            sendChange(bus, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), scheme(1));
            sendChange(bus, PortalSystemTheme::kNamespace, PortalSystemTheme::kKey, scheme(1));
            // pumpUntil runs events until the condition holds. The two signals above must not have
            // counted.
            QVERIFY(kit_test::pumpUntil([&] { return spy.count() == 1; }));
            QVERIFY(theme.isDark());

            sendChange(bus, PortalSystemTheme::kNamespace, PortalSystemTheme::kKey, scheme(2));
            QVERIFY(kit_test::pumpUntil([&] { return spy.count() == 2; }));
            QVERIFY(!theme.isDark());
            QCOMPARE(spy.at(0).at(0).toBool(), true);
            QCOMPARE(spy.at(1).at(0).toBool(), false);
        }
        bus.unregisterObject(PortalSystemTheme::kPath);
        bus.unregisterService(service);
    }

    // A portal that cannot answer within the short first wait (here: served on this same thread
    // through a second connection) still sets the theme once its answer arrives.
    void lateFirstAnswer() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
        const QString service = uniqueService("late");
        // A second named connection holds the fake portal. Served on this thread, it cannot answer
        // while the constructor waits.
        auto other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        FakePortal portal;
        portal.value = wrapped(scheme(1));
        QVERIFY(other.registerService(service));
        QVERIFY(other.registerObject(PortalSystemTheme::kPath, &portal, QDBusConnection::ExportScriptableSlots));
        {
            // 50 is the short first wait, which passes with no answer.
            PortalSystemTheme theme(QDBusConnection::sessionBus(), service, 50);
            // Until the answer arrives, the theme stays light.
            QVERIFY(!theme.isDark());
            QVERIFY(kit_test::pumpUntil([&] { return theme.isDark(); }));
        }
        other.unregisterObject(PortalSystemTheme::kPath);
        other.unregisterService(service);
        // Closes the named connection opened for the fake portal.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }
};

MOXA_TEST(SystemThemeTest);
#include "tst_system_theme.moc"
