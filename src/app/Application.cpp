#include "app/Application.h"

#include "app/SingleInstance.h"
#include "app/VellomarApp.h"
#include "automation/AutomationRun.h"
#include "platform/AppPaths.h"
#include "platform/DescriptorLimit.h"
#include "platform/MemoryReturn.h"
#include "platform/Preferences.h"
#include "platform/LaunchArguments.h"
#include "ui/Theme.h"

#include <QApplication>

#include <memory>

namespace vellomar::app {

int runApplication(int &argc, char **argv)
{
    platform::returnLargeBlocksWhenFreed();
    std::unique_ptr<QApplication> ownApplication;
    const bool hosted = QCoreApplication::instance() != nullptr;
    if (hosted) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        platform::setLaunchArgumentsForTesting(arguments);
    } else {
        ownApplication = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Vellomar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLOMAR_VERSION));
    platform::raiseDescriptorLimit();
    QGuiApplication::setDesktopFileName(QStringLiteral("vellomar"));
    qApp->setStyleSheet(ui::scrollBarStyleSheet());

    int exitCode = 0;
    {
        // First, so an automated run never reads or writes the user's own preferences.
        automation::AutomationRun automationRun;
        // One process per support folder: a second start hands over to the first one.
        SingleInstance instance(platform::supportDirectory());
        if (!instance.isPrimary()) {
            instance.askPrimaryToRaise();
        } else {
            VellomarApp application;
            QObject::connect(&instance, &SingleInstance::raiseRequested, &application, &VellomarApp::raiseWindow);
            application.show();
            exitCode = QApplication::exec();
        }
        // Before the automated run's own preferences are put away.
        platform::finishPreferenceWrites();
    }
    if (hosted)
        platform::clearLaunchArgumentsOverride();
    return exitCode;
}

} // namespace vellomar::app
