#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace vellomar::testing {

// Points HOME at `home` and every XDG folder at its usual place below it, making them, so a
// test process or a benchmark never touches the real home, Trash or settings. Call before
// anything reads them (before the Q*Application is made). Header-only: the benchmarks use it
// without the test libraries.
inline void pointHomeFoldersAt(const QString &home)
{
    const struct {
        const char *variable;
        QString path;
    } folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
        {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
    };
    for (const auto &folder : folders) {
        QDir().mkpath(folder.path);
        qputenv(folder.variable, QFile::encodeName(folder.path));
    }
}

} // namespace vellomar::testing
