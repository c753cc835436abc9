#include "automation/AutomationRun.h"

#include "automation/FixturePlaces.h"
#include "core/files/QuarantinePlaces.h"
#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "platform/HomeLayout.h"
#include "platform/LaunchArguments.h"
#include "platform/OwnFiles.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUuid>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vellomar::automation {
namespace {

const QString kUITesting = QStringLiteral("--uitesting");

// A signal handler may only write to a descriptor; the event loop reads the other end.
int s_signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[0], &byte, 1);
}

std::unique_ptr<QSocketNotifier> quitEventLoopOnTermination()
{
    if (s_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(s_signalPipe[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(s_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}

void restoreDefaultTermination()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

// The run's preferences, suite and fixture home all lie inside Vellomar's own folders; a path
// that does not is never removed.
void removeRunEntry(const QString &path)
{
    if (const std::optional<platform::OwnFile> entry = platform::ownEntryAt(path))
        (void)platform::removeOwnFile(*entry);
}

} // namespace

AutomationRun::AutomationRun()
{
    // The engines learn what an automated run changes from this policy, never from the flags.
    platform::installAutomationPolicy(platform::automationPolicyFromLaunch());
    if (!platform::hasLaunchArgument(kUITesting) || platform::testSuiteName())
        return;
    // Only [A-Za-z0-9._-] is a usable suite name; a UUID without braces fits.
    const QString suite =
        QStringLiteral("uitesting-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_hadSuiteVariable = qEnvironmentVariableIsSet("VELLOMAR_TEST_SUITE");
    m_previousSuiteVariable = qgetenv("VELLOMAR_TEST_SUITE");
    qputenv("VELLOMAR_TEST_SUITE", suite.toUtf8());
    m_temporarySuite = suite;
    m_preferencesFile = platform::openAppUserDefaults()->fileName();
    m_signalNotifier = quitEventLoopOnTermination();
}

AutomationRun::~AutomationRun()
{
    platform::installAutomationPolicy(std::nullopt);
    if (!m_temporarySuite)
        return;
    if (m_signalNotifier) {
        restoreDefaultTermination();
        m_signalNotifier.reset();
    }
    removeRunEntry(m_preferencesFile);
    removeRunEntry(m_preferencesFile + QStringLiteral(".lock"));
    // The suite's Quarantine goes with it only when it holds fixtures alone: a file taken from
    // anywhere else (a person working in the run's window, say) is someone's, and stays.
    const QString support = platform::supportDirectory();
    if (storeHoldsOnlyFixtures(core::QuarantinePlaces::defaultRoot()))
        removeRunEntry(support);
    else
        qWarning("Kept %s: its Quarantine holds files from outside this automated run's fixtures.",
                 qUtf8Printable(support));
    removeRunEntry(platform::HomeLayout::fixtureHomePath());
    // The suite's "Test" parent stays: other runs or test suites may use it.
    if (m_hadSuiteVariable)
        qputenv("VELLOMAR_TEST_SUITE", m_previousSuiteVariable);
    else
        qunsetenv("VELLOMAR_TEST_SUITE");
}

std::unique_ptr<QSettings> openQuarantineViewDefaults()
{
    if (platform::hasLaunchArgument(kUITesting))
        return platform::openAppUserDefaults();
    return platform::openStandardUserDefaults();
}

void resetQuarantineViewDefaultsForUITests()
{
    if (!platform::hasLaunchArgument(kUITesting))
        return;
    const auto defaults = openQuarantineViewDefaults();
    for (const char *key : {"quarantineDisplayMode", "quarantineSortKey", "quarantineSortAscending",
                            "quarantineDetailWidth", "quarantineGalleryListWidth", "quarantineRibbonHeight"})
        defaults->remove(QString::fromLatin1(key));
    defaults->sync();
}

} // namespace vellomar::automation
