#include "support/TestEnvironment.h"

#include "support/PrivateHome.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace vellomar::testing {
namespace {
std::unique_ptr<QTemporaryDir> s_root;
}

void isolateTestEnvironment()
{
    s_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vellomar-test-XXXXXX"));
    if (!s_root->isValid())
        std::abort();
    const QString root = s_root->path();
    pointHomeFoldersAt(root + QStringLiteral("/home"));
    qunsetenv("VELLOMAR_TEST_SUITE");
    // Notification permission reads as granted and nothing is asked of a desktop; the tests of
    // the real behaviour clear it.
    qputenv("VELLOMAR_UNIT_TEST", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString testHomeDirectory()
{
    return s_root ? s_root->path() + QStringLiteral("/home") : QString();
}

} // namespace vellomar::testing
