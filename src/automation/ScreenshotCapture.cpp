#include "automation/ScreenshotCapture.h"

#include "automation/LaunchArgumentReaders.h"
#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileOps.h"
#include "platform/LaunchArguments.h"
#include "platform/OwnFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWindow>
#include <QPixmap>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::automation {
namespace {

// The PNG text chunk every capture carries: only a file with it is one a capture may replace.
const QString kMarkKey = QStringLiteral("Vellomar");
const QString kMarkValue = QStringLiteral("capture");

// Whether the path holds, itself and not through a link, a regular file that a capture wrote.
bool isMarkedCapture(const QString &path)
{
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode))
        return false;
    QImageReader reader(&file, "png");
    return reader.canRead() && reader.text(kMarkKey) == kMarkValue;
}

// Writes a new file; never one over an existing entry.
bool writeNewFile(const QString &path, const QByteArray &png)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const std::optional<platform::OwnFile> made = platform::recordOwnFile(path, file.handle());
    if (file.write(png) != png.size() || !file.flush()) {
        // Only the file this call just made, never another: it was created exclusively.
        file.close();
        if (made)
            (void)platform::removeOwnFile(*made);
        return false;
    }
    return true;
}

// Replaces an earlier capture whole: the new picture or, on failure, the old one stays.
bool replaceCapture(const QString &path, const QByteArray &png)
{
    // file-effect: a capture Vellomar wrote earlier, told by its mark
    return platform::writeFileAtomically(path, png).ok();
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

QWidget *captureWindow()
{
    // The application's window order is the order its windows were made in. A sheet, an
    // alert, a help window or a popup never stands for the application, whichever is active:
    // only a plain top-level window that belongs to no other (the main window) does.
    const auto windows = QGuiApplication::topLevelWindows();
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWindow *window : windows) {
        if (!window->isVisible() || window->transientParent() || window->type() != Qt::Window)
            continue;
        for (QWidget *widget : widgets)
            if (widget->windowHandle() == window && widget->isVisible() && widget->windowType() == Qt::Window
                && !widget->parentWidget())
                return widget;
    }
    return nullptr;
}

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

    // The folder is the caller's and may hold anything: an existing entry is replaced only
    // when it is a regular file an earlier capture wrote (a screenshot suite run again).
    const QString path = QDir(folder).filePath(*fileName);
    if (platform::entryExists(path)) {
        if (!isMarkedCapture(path) || !replaceCapture(path, *png))
            return std::nullopt;
        return path;
    }
    if (!writeNewFile(path, *png))
        return std::nullopt;
    return path;
}

std::optional<QByteArray> windowContentSnapshot(QWidget *window)
{
    if (!window || window->width() <= 1 || window->height() <= 1)
        return std::nullopt;
    QImage picture = window->grab().toImage();
    if (picture.isNull())
        return std::nullopt;
    picture.setText(kMarkKey, kMarkValue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

} // namespace vellomar::automation
