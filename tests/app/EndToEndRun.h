#pragma once

#include "app/Application.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Runs the real application through its entry point inside the test process and captures
// its main window, for the end-to-end tests.
namespace vellomar::app {

inline QWidget *mainWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows)
        if (widget->objectName() == QLatin1String("mainWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

// Starts the application through its entry point with `arguments`, waits until `ready`
// holds for the main window, presses "Capture Marketing Screenshot" and quits.
inline void runAndCapture(const QStringList &arguments, const std::function<bool(QWidget &)> &ready)
{
    std::vector<QByteArray> storage;
    storage.emplace_back("vellomar");
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());

    bool captured = false;
    QTimer::singleShot(0, qApp, [&] {
        QWidget *window = nullptr;
        const bool settled = QTest::qWaitFor(
            [&] {
                window = mainWindow();
                return window && window->size() == QSize(1280, 800) && ready(*window);
            },
            60000);
        EXPECT_TRUE(settled) << "the window never reached the state to capture";
        if (settled) {
            auto *capture = window->findChild<QAction *>(QStringLiteral("captureMarketingScreenshotAction"));
            EXPECT_NE(capture, nullptr);
            if (capture) {
                capture->trigger();
                captured = true;
            }
        }
        QCoreApplication::quit();
    });
    EXPECT_EQ(runApplication(argc, argv.data()), 0);
    EXPECT_TRUE(captured);
}

inline void expectScreenshot(const QString &path)
{
    SCOPED_TRACE(path.toStdString());
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << "no PNG was written";
    const qreal ratio = qApp->devicePixelRatio();
    EXPECT_EQ(image.size(), QSize(qRound(1280 * ratio), qRound(800 * ratio)));
    // A drawn window has text, symbols and panels: many colours, not one flat fill.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

} // namespace vellomar::app
