/*
 * Gives a run its own folders, starts the application state in them and shows its content, and has
 * to be used in that order because the state and the window read the environment set first. All
 * waiting goes through serveUntil, which keeps the event loop turning until a condition holds or a
 * limit passes.
 */
#include "BenchApp.h"

#include "automation/AutomatedLaunch.h"
#include "state/AppState.h"
#include "support/PrivateHome.h"

#include <QDir>

namespace vellomar::bench {

QString isolateHome(const QString &root)
{
    const QString home = root + QStringLiteral("/home");
    vellomar::testing::pointHomeFoldersAt(home);
    const QString temporary = root + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    qputenv("TMPDIR", QFile::encodeName(temporary));
    // The folders the rules and fixtures would otherwise take from the environment.
    for (const char *variable : {"VELLOMAR_DOWNLOADS_ROOT", "VELLOMAR_FILE_DEST_ROOT", "VELLOMAR_FILE_EXTRA_FOLDERS",
                                 "VELLOMAR_UI_FIXTURE_ROOT", "VELLOMAR_TEST_SUITE"})
        qunsetenv(variable);
    // A platform already named in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return home;
}

std::unique_ptr<app::AppState> startState()
{
    std::unique_ptr<app::AppState> state = automation::makeAppState();
    bool loaded = false;
    QObject::connect(state.get(), &app::AppState::initialStateLoaded, [&loaded] { loaded = true; });
    // On a timeout the state is destroyed here.
    if (!serveUntil([&loaded] { return loaded; }, kBenchLongWaitMs))
        return nullptr;
    return state;
}

Window::Window(app::AppState &state, app::AppServices services) : content(state, services), frames(&content)
{
    content.resize(1280, 800);
    content.show();
    serveUntil([this] { return frames.frames() > 0; }, 10000);
}

void Window::select(app::AppState &state, app::AppSection section)
{
    // Counted before the section changes, so a frame painted during the change also ends the wait.
    const int before = frames.frames();
    serveUntil([&] { state.setSelectedSection(section); }, [&] { return frames.frames() > before; }, 10000);
}

} // namespace vellomar::bench
