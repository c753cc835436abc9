// Measures what the removal gate's check costs per file, the price every file of a clean, a
// rules pass or a compress placement pays before it is moved.
//
//   vellomar_bench_gate [N] [G]
//       makes N files (default 10,000) in a private home (HOME and the XDG folders point
//       there), with a chosen Quarantine folder and G folder grants (default 300, a user who
//       scanned many folders) in the preferences, asks the gate about each file and prints the
//       mean check in microseconds.
#include "core/files/FolderAccess.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace vellomar;

int main(int argc, char **argv)
{
    QTemporaryDir root;
    vellomar::testing::pointHomeFoldersAt(root.path());
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    const int grants = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 300;

    const QString downloads = root.path() + QStringLiteral("/HOME/Downloads");
    QDir().mkpath(downloads);
    const QString chosen = root.path() + QStringLiteral("/HOME/Chosen Quarantine");
    QDir().mkpath(chosen);
    if (const auto stored = core::QuarantineStore::setConfiguredFolderPath(chosen); !stored.ok()) {
        std::fprintf(stderr, "cannot store the Quarantine folder: %s\n", qPrintable(stored.error().message));
        return 1;
    }
    QStringList granted;
    for (int i = 0; i < grants; ++i) {
        granted.append(root.path() + QStringLiteral("/HOME/Photos/Album %1").arg(i));
        QDir().mkpath(granted.last());
    }
    core::FolderAccess::remember(granted);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = downloads + QStringLiteral("/file-%1.bin").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("x");
        paths.append(path);
    }

    const core::RemovalGate gate;
    int refused = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths)
        refused += gate.protection(path).has_value() ? 1 : 0;
    const double micros = static_cast<double>(timer.nsecsElapsed()) / 1e3 / count;
    std::printf("%d files, %d refused\n", count, refused);
    std::printf("removal gate check: %.1f us per file\n", micros);
    return refused == 0 ? 0 : 1;
}
