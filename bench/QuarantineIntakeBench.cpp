// Measures quarantining many files in one store step, as the bulk UI seed and a large
// duplicates run do.
//
//   vellomar_bench_quarantine_intake [N ...] [--step=S]
//       for each N (default 10,000 and 100,000) writes N small files in a private folder (HOME
//       and the XDG folders point there too), moves them all into an empty store with one
//       quarantineItems call (or one per S files) and prints the time, the time per file and
//       the plain rename of as many files for comparison. The last line is the worst cost per
//       file beyond the rename.
//   vellomar_bench_quarantine_intake --auto-clean[=N] [--held=M] [--per-group]
//       the automatic clean-up after a scan: N exact copies (default 3,000), one group each (a
//       copy and its keeper), quarantined through the Quarantine service into a store whose
//       manifest already lists M records (default 30,000); prints the time per copy. With
//       --per-group, one store call per group (as the clean-up went before it took a scan's
//       copies in batches), for comparison.
//   vellomar_bench_quarantine_intake --singles[=N] [--held=M]
//       N single quarantines (default 3,000) sent through the Quarantine service as Compress
//       sends its originals, each on its own and without waiting for the answers before it,
//       into a store whose manifest already lists M records (default 30,000); prints the time
//       per file beyond a plain rename of as many files.
#include "BenchSupport.h"
#include "core/files/FolderAccess.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FileEffects.h"
#include "platform/FileIdentity.h"
#include "state/ErrorQueue.h"
#include "state/QuarantineService.h"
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

template <typename T>
void waitFor(const QFuture<T> &future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
}

// Writes a manifest of `held` records into `store` (their files play no part in taking new ones).
bool writeHeldRecords(const QString &root, const QString &store, int held)
{
    QList<core::QuarantineRecord> records;
    records.reserve(held);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < held; ++i) {
        core::QuarantineRecord record;
        record.id = QUuid::createUuid();
        record.fileName = QStringLiteral("OLD_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        record.originalPath = root + QStringLiteral("/user/Earlier %1/").arg(i % 97) + record.fileName;
        record.quarantinePath = store + QLatin1Char('/') + core::QuarantineStore::defaultStoreName(record.id, record.fileName);
        record.kindRaw = QStringLiteral("photo");
        record.byteSize = 1;
        record.quarantinedAt = start.addSecs(i);
        record.reason = QStringLiteral("Exact duplicate");
        records.append(record);
    }
    QDir().mkpath(store);
    return core::QuarantineManifest::write(records, store + QStringLiteral("/manifest.json")).ok();
}

// A private folder (HOME and the XDG folders point there too) with the user's folder and a
// store whose manifest lists `held` records.
struct HeldStore {
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/vellomar-intake-bench-XXXXXX")};
    QString root = folder.path();
    QString user = root + QStringLiteral("/user");
    QString store = root + QStringLiteral("/store");

    // False when the folder or the manifest could not be made.
    [[nodiscard]] bool make(int held) const
    {
        if (!folder.isValid())
            return false;
        vellomar::testing::pointHomeFoldersAt(root);
        core::FolderAccess::remember({user, store});
        return writeHeldRecords(root, store, held);
    }
};

int autoClean(int copies, int held, bool perGroup)
{
    const HeldStore place;
    if (!place.make(held))
        return 1;
    const QString &user = place.user;
    const QString &store = place.store;

    const auto scanned = [](const QString &path) {
        core::MediaItem item;
        item.path = path;
        item.kind = core::MediaKind::photo;
        item.byteSize = 1;
        item.identity = platform::fileIdentity(path).value_or(platform::FileIdentity{});
        return item;
    };
    const QStringList keepers = writeFiles(user + QStringLiteral("/kept"), copies);
    const QStringList extras = writeFiles(user + QStringLiteral("/copies"), copies);
    QList<app::ExactCopy> pairs;
    pairs.reserve(copies);
    for (int i = 0; i < copies; ++i)
        pairs.append({scanned(extras.at(i)), scanned(keepers.at(i))});

    app::ErrorQueue errors;
    app::QuarantineService service(std::make_unique<core::QuarantineStore>(store), errors, 0);
    QElapsedTimer timer;
    timer.start();
    if (perGroup) {
        for (const app::ExactCopy &pair : std::as_const(pairs))
            waitFor(service.quarantineMediaItems({pair.copy}, QStringLiteral("Exact duplicate"), pair.keeper,
                                                 {pair.copy.path, pair.keeper.path}, nullptr));
    } else {
        waitFor(service.quarantineExactCopies(pairs, QStringLiteral("Exact duplicate"), nullptr));
    }
    const double ms = milliseconds(timer);
    const auto after = core::QuarantineManifest::read(store + QStringLiteral("/manifest.json"));
    const qsizetype listed = after.ok() ? after.value().size() : -1;
    std::printf("auto-clean of %d copies (one group each) into a store of %d records%s: %.1f ms, %.3f ms per copy\n",
                copies, held, perGroup ? ", one store call per group" : "", ms, ms / copies);
    if (listed != held + copies || errors.size() != 0) {
        std::printf("  the clean-up went wrong: %lld records listed, %lld errors\n", static_cast<long long>(listed),
                    static_cast<long long>(errors.size()));
        return 1;
    }
    return 0;
}

int singles(int count, int held)
{
    const HeldStore place;
    if (!place.make(held))
        return 1;
    const QString &root = place.root;
    const QString &user = place.user;
    const QString &store = place.store;
    struct Original {
        QString path;
        platform::FileIdentity seen;
        platform::FileFacts facts;
    };
    // What the engine knows of each original when it sends it (read on its own worker).
    QList<Original> originals;
    originals.reserve(count);
    for (const QString &path : writeFiles(user + QStringLiteral("/originals"), count))
        originals.append({path, platform::fileIdentity(path).value_or(platform::FileIdentity{}),
                          platform::readFileFacts(path)});
    const QStringList moving = writeFiles(root + QStringLiteral("/move-from"), count);
    QDir().mkpath(root + QStringLiteral("/move-to"));

    app::ErrorQueue errors;
    app::QuarantineService service(std::make_unique<core::QuarantineStore>(store), errors, 0);
    QElapsedTimer timer;
    timer.start();
    QList<QFuture<platform::Status>> answers;
    answers.reserve(count);
    for (const Original &original : std::as_const(originals))
        answers.append(service.quarantineCompressedOriginal(original.path, core::MediaKind::photo, 1,
                                                            QStringLiteral("Original of a file you compressed"),
                                                            original.seen, original.facts));
    int failed = 0;
    for (const QFuture<platform::Status> &answer : std::as_const(answers)) {
        waitFor(answer);
        if (answer.isCanceled() || !answer.result().ok())
            ++failed;
    }
    const double ms = milliseconds(timer);

    timer.restart();
    for (const QString &path : moving)
        (void)platform::moveFile(path, root + QStringLiteral("/move-to/") + QFileInfo(path).fileName());
    const double movePerFile = milliseconds(timer) / count;
    const auto after = core::QuarantineManifest::read(store + QStringLiteral("/manifest.json"));
    const qsizetype listed = after.ok() ? after.value().size() : -1;
    std::printf("%d single quarantines into a store of %d records: %.1f ms, %.3f ms per file (plain rename %.3f ms)\n",
                count, held, ms, ms / count, movePerFile);
    std::printf("single quarantines beyond the rename %.3f ms per file\n", std::max(0.0, ms / count - movePerFile));
    if (failed != 0 || listed != held + count) {
        std::printf("  the quarantines went wrong: %d failed, %lld records listed\n", failed,
                    static_cast<long long>(listed));
        return 1;
    }
    return 0;
}

// The whole-number value of "<prefix><n>" among the arguments, `fallback` without it (or with
// the bare option).
int optionValue(int argc, char **argv, const QString &prefix, int fallback)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(prefix + QLatin1Char('=')))
            return std::max(1, argument.mid(prefix.size() + 1).toInt());
    }
    return fallback;
}

bool hasOption(int argc, char **argv, const QString &option)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == option || argument.startsWith(option + QLatin1Char('=')))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (hasOption(argc, argv, QStringLiteral("--singles")))
        return singles(optionValue(argc, argv, QStringLiteral("--singles"), 3000),
                       optionValue(argc, argv, QStringLiteral("--held"), 30000));
    if (hasOption(argc, argv, QStringLiteral("--auto-clean")))
        return autoClean(optionValue(argc, argv, QStringLiteral("--auto-clean"), 3000),
                         optionValue(argc, argv, QStringLiteral("--held"), 30000),
                         hasOption(argc, argv, QStringLiteral("--per-group")));
    // Without --step= each count is quarantined in one step.
    const auto [sizes, step] = bench::readCountsAndOption(argc, argv, QStringLiteral("--step="), 0);
    double worst = 0;
    for (int size : sizes)
        worst = std::max(worst, run(size, step > 0 ? step : size));
    std::printf("worst cost per file beyond the rename: %.3f ms\n", worst);
    return 0;
}
