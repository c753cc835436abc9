#include "automation/ScreenshotCapture.h"

#include "automation/LaunchArgumentReaders.h"
#include "platform/AppPaths.h"
#include "platform/LaunchArguments.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace vellomar::automation {
namespace {

// The window a user would call the application's window: a visible, normal top-level
// window (not a menu, tooltip or other popup). The active one wins; else the first.
QWidget *captureWindow()
{
    const auto qualifies = [](const QWidget *widget) {
        if (!widget || !widget->isWindow() || !widget->isVisible())
            return false;
        const Qt::WindowType type = widget->windowType();
        return type == Qt::Window || type == Qt::Dialog;
    };
    if (QWidget *active = QApplication::activeWindow(); qualifies(active))
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows)
        if (qualifies(widget))
            return widget;
    return nullptr;
}

void settle(QWidget *window)
{
    window->raise();
    window->activateWindow();
    // Pending layouts and paints run in this turn, so the picture matches the screen.
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

std::optional<QString> captureFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return std::nullopt;
    if (name.endsWith(QLatin1String(".png")))
        return name;
    return name + QStringLiteral(".png");
}

QString captureDirectory()
{
    if (const auto directory = uiTestScreenshotDirectory())
        return QDir::current().absoluteFilePath(*directory);
    return platform::privateTempDirectory() + QStringLiteral("/Vellomar-marketing");
}

std::optional<QString> captureMarketingScreenshot(const QString &name)
{
    if (!platform::hasLaunchArgument(QStringLiteral("--uitesting-marketing-screenshots")))
        return std::nullopt;
    const auto fileName = captureFileName(name);
    if (!fileName)
        return std::nullopt;
    const QString folder = captureDirectory();
    QDir().mkpath(folder);

    QWidget *window = captureWindow();
    if (!window)
        return std::nullopt;
    settle(window);
    // The settle turn may have closed the window.
    if (!window->isVisible())
        return std::nullopt;
    const auto png = windowContentSnapshot(window);
    if (!png)
        return std::nullopt;

    const QString path = QDir(folder).filePath(*fileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit())
        return std::nullopt;
    return path;
}

std::optional<QByteArray> windowContentSnapshot(QWidget *window)
{
    if (!window || window->width() <= 1 || window->height() <= 1)
        return std::nullopt;
    const QPixmap picture = window->grab();
    if (picture.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

} // namespace vellomar::automation
