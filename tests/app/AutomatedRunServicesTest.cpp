// Runs under dbus-run-session (see CMakeLists.txt): a private session bus, never the desktop's.
#include "EndToEndRun.h"

#include "app/ContentView.h"
#include "stability/StabilityHistoryStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QTemporaryDir>

namespace vellomar::app {

// A notification server that counts what it is asked.
class CountingNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    CountingNotificationServer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("counting-server")))
    {
    }
    bool start()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    int calls = 0;

public Q_SLOTS:
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        ++calls;
        vendor = version = specVersion = QStringLiteral("test");
        return QStringLiteral("counting");
    }
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        ++calls;
        return 1;
    }

private:
    QDBusConnection m_bus;
};

namespace {

// An automated run starts no background service: no permission query on the notification
// server and no stability sample, even with the monitor stored as on.
TEST(AutomatedRunServicesTest, AnAutomatedRunStartsNoBackgroundService)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    qunsetenv("VELLOMAR_UNIT_TEST");
    qputenv("VELLOMAR_TEST_SUITE", "AutomatedRunServices");
    EXPECT_TRUE(stability::StabilityHistoryStore::savePrefs({true, false, false}).ok());
    CountingNotificationServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir shots;

    runAndCapture({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-accepted-legal"),
                   QStringLiteral("--uitesting-marketing-screenshots"),
                   QStringLiteral("--uitesting-capture-name=services"),
                   QStringLiteral("--uitesting-screenshot-dir=") + shots.path()},
                  [](QWidget &window) { return window.findChild<ContentView *>() != nullptr; });

    // What must not happen is a query. The window was sized for the capture, which comes
    // after the point where the services would have started; a query they sent would travel
    // on the application's bus connection, which delivers in order, so a call of our own on
    // it being answered proves any earlier one arrived.
    QDBusMessage probe = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
    const QDBusPendingCall answer = QDBusConnection::sessionBus().asyncCall(probe);
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.isFinished(); }, 30000));
    EXPECT_FALSE(answer.isError()) << answer.error().message().toStdString();
    EXPECT_EQ(server.calls, 1) << "only the probe reached the server";
    EXPECT_TRUE(stability::StabilityHistoryStore::readEvents().isEmpty());
    qunsetenv("VELLOMAR_TEST_SUITE");
    qputenv("VELLOMAR_UNIT_TEST", "1");
}

} // namespace
} // namespace vellomar::app

#include "AutomatedRunServicesTest.moc"
