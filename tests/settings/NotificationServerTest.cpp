// Runs under dbus-run-session (see CMakeLists.txt): a private session bus, never the desktop's.
#include "filerules/FileRuleNotifier.h"
#include "notifications/NotificationPermissionMonitor.h"
#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusMessage>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

using vellomar::notifications::NotificationPermissionMonitor;
using vellomar::notifications::NotificationPermissionState;

// A notification server on its own bus connection that records what it is sent.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The server gets a named connection of its own, apart from the shared sessionBus() that the
    // code under test uses, so calls really travel over the bus. Qt keeps a named connection for
    // the whole process, so a later instance gets the same one back; that is why stop() has to
    // give up both name and path.
    FakeNotificationServer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")))
    {
    }
    ~FakeNotificationServer() override { stop(); }

    bool start()
    {
        // The object is registered before the name. Once the name is owned, a client may call at
        // once, and the path must answer by then. The result is false when either step fails, for
        // example when another process owns the name.
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void stop()
    {
        // The reverse of start(): clients see the service go before its object does.
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    struct Posted {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Posted> posted;

public Q_SLOTS:
    // Qt sends the return value as the first output and the non-const references after it, so the
    // reply carries name, vendor, version and specification version in that order.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    // Qt finds the slot by its parameter types, so the unnamed parameters have to stay although
    // their values are not used.
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        posted.append({appName, summary, body, hints});
        // The list has already grown, so the first notification gets id 1. The protocol does not
        // allow 0 as an id.
        return uint(posted.size());
    }

private:
    QDBusConnection m_bus;
};

namespace {

class NotificationServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // This test speaks to a real (private) notification server.
        qunsetenv("VELLOMAR_UNIT_TEST");
    }
    // Runs after a skipped SetUp too. The value is set to "1" whatever it was before.
    void TearDown() override { qputenv("VELLOMAR_UNIT_TEST", "1"); }

    // Puts the monitor into a known state, asks for a refresh and waits until the state differs.
    // The expected state must not be the same as the given one: the wait would then run its full
    // 30 seconds, and the result could not be told from no answer.
    NotificationPermissionState refreshed(NotificationPermissionMonitor &monitor, NotificationPermissionState from)
    {
        monitor.setStateForTesting(from);
        monitor.refresh();
        // The caller checks the state reached; a wait that runs out shows there as the old state.
        (void)QTest::qWaitFor([&] { return monitor.state() != from; }, 30000);
        return monitor.state();
    }
};

} // namespace

TEST_F(NotificationServerTest, AServerThatAnswersMeansEnabledAndNoServerMeansDenied)
{
    vellomar::platform::DBusNotificationCenter center(1000);
    NotificationPermissionMonitor monitor(center);
    // Nothing owns the service name yet. Both calls start from notDetermined, so the second result
    // does not lean on the first.
    EXPECT_EQ(refreshed(monitor, NotificationPermissionState::notDetermined), NotificationPermissionState::denied);
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(refreshed(monitor, NotificationPermissionState::notDetermined), NotificationPermissionState::enabled);
}

TEST_F(NotificationServerTest, APostArrivesWithTheApplicationsNameTitleBodyAndDesktopEntry)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    vellomar::platform::DBusNotificationCenter center;
    center.post(QStringLiteral("Filed 3 downloads"), QStringLiteral("Moved to Documents"));
    // The fake server lives in this thread, so its slots run only while events are processed. The
    // wait does that as well as passing the time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.posted.isEmpty(); }, 30000));
    const auto &posted = server.posted.first();
    EXPECT_EQ(posted.appName, QStringLiteral("Vellomar"));
    EXPECT_EQ(posted.summary, QStringLiteral("Filed 3 downloads"));
    EXPECT_EQ(posted.body, QStringLiteral("Moved to Documents"));
    EXPECT_EQ(posted.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("vellomar"));
}

TEST_F(NotificationServerTest, BecomingActiveAgainFollowsAServerThatComesOrGoes)
{
    vellomar::platform::DBusNotificationCenter center(1000);
    NotificationPermissionMonitor monitor(center);
    monitor.observeAppActivation();
    // Emits the application's own signal by name, so the monitor sees an activation without a
    // window having to gain focus.
    auto becomeActive = [] {
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    };
    auto server = std::make_unique<FakeNotificationServer>();
    ASSERT_TRUE(server->start());
    // Set after the server has started, so only the activation that follows can turn it into
    // enabled.
    monitor.setStateForTesting(NotificationPermissionState::denied);
    becomeActive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.state() == NotificationPermissionState::enabled; }, 30000));
    // The destructor calls stop(), which takes the name off the bus while the monitor still says
    // enabled.
    server.reset();
    becomeActive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.state() == NotificationPermissionState::denied; }, 30000));
}

// The rules' batched notification reaches the server with its title and body.
TEST_F(NotificationServerTest, ABurstOfFilingArrivesAsOneNotification)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    // Declared before the notifier, which is handed a plain pointer to it, and therefore destroyed
    // after it.
    vellomar::platform::DBusNotificationCenter center;
    vellomar::filerules::FileRuleNotifier notifier(false, 50);
    notifier.setNotificationCenter(&center);
    notifier.noteFilesMoved(2);
    // The counts of a burst are added up: 2 and 1 become the "3 files" in the body below.
    notifier.noteFilesMoved(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.posted.isEmpty(); }, 30000));
    // What must not happen is a second notification. Nothing is left pending, and a call of
    // our own on the bus connection the notifier uses, once answered, proves that anything it
    // sent before has arrived.
    EXPECT_EQ(notifier.pendingCount(), 0);
    // The call must not block: the fake server answers from this same thread, and it could not do
    // so while the thread waited for the reply.
    const QDBusPendingCall probe = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation")));
    ASSERT_TRUE(QTest::qWaitFor([&probe] { return probe.isFinished(); }, 30000));
    ASSERT_EQ(server.posted.size(), 1);
    EXPECT_EQ(server.posted.first().summary, QStringLiteral("Files filed"));
    EXPECT_EQ(server.posted.first().body, QStringLiteral("Vellomar moved 3 files from your watched folders."));
}

#include "NotificationServerTest.moc"
