// Measures quarantining many files in one store step, as the bulk UI seed and a large
// duplicates run do.
//
//   vellomar_bench_quarantine_intake [N ...] [--step=S]
//       for each N (default 10,000 and 100,000) writes N small files in a private folder (HOME
//       and the XDG folders point there too), moves them all into an empty store with one
//       quarantineItems call (or one per S files) and prints the time, the time per file and
//       the plain rename of as many files for comparison. The last line is the worst cost per
//       file beyond the rename.
#include "BenchSupport.h"
#include "core/files/FolderAccess.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FileEffects.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vellomar;

namespace {

double milliseconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QStringList writeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        paths.append(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
            std::abort();
    }
    return paths;
}

// Milliseconds per file beyond a plain rename.
double run(int count, int step)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vellomar-intake-bench-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    const QString root = folder.path();
    vellomar::testing::pointHomeFoldersAt(root);
    const QString user = root + QStringLiteral("/user");
    core::FolderAccess::remember({user, root + QStringLiteral("/store")});

    std::printf("%d files\n", count);
    QList<core::MediaItem> items;
    items.reserve(count);
    for (const QString &path : writeFiles(user, count)) {
        core::MediaItem item;
        item.path = path;
        item.kind = core::MediaKind::photo;
        item.byteSize = 1;
        items.append(item);
    }
    const QStringList moving = writeFiles(root + QStringLiteral("/move-from"), count);
    QDir().mkpath(root + QStringLiteral("/move-to"));

    core::QuarantineStore store(root + QStringLiteral("/store"));
    QElapsedTimer timer;
    timer.start();
    for (qsizetype first = 0; first < items.size(); first += step) {
        const auto made = store.quarantineItems(items.mid(first, step), QStringLiteral("Exact duplicate"),
                                                std::nullopt, core::QuarantineSource::duplicates);
        if (!made.ok() || made.value().size() != std::min<qsizetype>(step, count - first)) {
            std::printf("  a step failed: %s\n", made.ok() ? "not every file moved" : qPrintable(made.error().message));
            std::exit(1);
        }
    }
    const double stepMs = milliseconds(timer);

    timer.restart();
    for (const QString &path : moving)
        (void)platform::moveFile(path, root + QStringLiteral("/move-to/") + QFileInfo(path).fileName());
    const double movePerFile = milliseconds(timer) / count;
    const double perFile = stepMs / count;
    std::printf("  in steps of %-6d                %10.1f ms (%.3f ms per file, plain rename %.3f ms)\n", step,
                stepMs, perFile, movePerFile);
    return std::max(0.0, perFile - movePerFile);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Without --step= each count is quarantined in one step.
    const auto [sizes, step] = bench::readCountsAndOption(argc, argv, QStringLiteral("--step="), 0);
    double worst = 0;
    for (int size : sizes)
        worst = std::max(worst, run(size, step > 0 ? step : size));
    std::printf("worst cost per file beyond the rename: %.3f ms\n", worst);
    return 0;
}
