// Measures what the removal gate's check costs per file, the price every file of a clean, a
// rules pass or a compress placement pays before it is moved.
//
//   vellomar_bench_gate [N] [G]
//       makes N files (default 10,000) in a private home (HOME and the XDG folders point
//       there), with a chosen Quarantine folder and G folder grants (default 300, a user who
//       scanned many folders) in the preferences, asks the gate about each file and prints the
//       mean check in microseconds.
//   vellomar_bench_gate --settle=N
//       leaves N deletions as a kill leaves them (each file renamed aside, its step in the
//       gate's journal) and prints how long the start-up settling of them all takes.
//   vellomar_bench_gate --walk=N [R]
//       makes a folder of N files (default 10,000) and R records (default 3,000) of stored
//       files of the same size in the chosen Quarantine folder, asks the gate about the folder
//       (its walk looks at every file below it) and prints the mean cost per file walked.
#include "core/files/FolderAccess.h"
#include "core/files/GateJournal.h"
#include "core/files/QuarantineManifest.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AtomicWrite.h"
#include "platform/FileIdentity.h"
#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

using namespace vellomar;

namespace {

// The journal is written whole here, in the form the gate writes it: noting the steps one by
// one would itself rewrite it once per step.
int settle(const QString &root, int count)
{
    const QString folder = root + QStringLiteral("/HOME/Pictures");
    QDir().mkpath(folder);
    nlohmann::json steps = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const QString original = folder + QStringLiteral("/IMG_%1.jpg").arg(i);
        const QString aside = folder + QStringLiteral("/.vellomar-delete-") + QUuid::createUuid().toString(QUuid::Id128);
        QFile file(aside);
        if (!file.open(QIODevice::WriteOnly) || file.write("a photo") != 7)
            return 1;
        file.close();
        const auto checked = platform::fileIdentity(aside);
        if (!checked)
            return 1;
        steps.push_back({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                         {"kind", "deleteAside"},
                         {"original", original.toStdString()},
                         {"aside", aside.toStdString()},
                         {"destination", ""},
                         {"checked",
                          {{"device", checked->device},
                           {"inode", checked->inode},
                           {"size", checked->byteSize},
                           {"modified", checked->modifiedNanoseconds},
                           {"changed", checked->changedNanoseconds},
                           {"type", "file"}}}});
    }
    const core::GateJournal journal;
    if (!platform::writeJsonFile(journal.path(), steps).ok())
        return 1;
    QElapsedTimer timer;
    timer.start();
    core::RemovalGate().recoverInterruptedSteps();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const auto left = journal.steps();
    const int asides = int(QDir(folder).entryList({QStringLiteral(".vellomar-delete-*")}, QDir::Files | QDir::Hidden).size());
    std::printf("%d interrupted deletions settled in %.1f ms (%.3f ms per step); %d notes and %d hidden files left\n",
                count, ms, ms / count, left.ok() ? int(left.value().size()) : -1, asides);
    return left.ok() && left.value().isEmpty() && asides == 0 ? 0 : 1;
}

// Records stored files of one size in `chosen` and times the folder check of a folder of
// `count` files of that size: the size every record shares is the worst case for the look-up
// of a file met by its size.
int walk(const QString &root, int count, int records)
{
    const QString chosen = root + QStringLiteral("/HOME/Chosen Quarantine");
    const QString folder = root + QStringLiteral("/HOME/Downloads/Walk");
    const auto make = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    QDir().mkpath(chosen);
    QList<core::QuarantineRecord> list;
    for (int i = 0; i < records; ++i) {
        const QString stored = chosen + QStringLiteral("/stored-%1.bin").arg(i);
        if (!make(stored))
            return 1;
        const auto identity = platform::fileIdentity(stored);
        if (!identity)
            return 1;
        core::QuarantineRecord record;
        record.id = QUuid::createUuid();
        record.originalPath = root + QStringLiteral("/HOME/Pictures/stored-%1.bin").arg(i);
        record.quarantinePath = stored;
        record.fileName = QFileInfo(stored).fileName();
        record.kindRaw = QStringLiteral("other");
        record.byteSize = identity->byteSize;
        record.quarantinedAt = QDateTime::currentDateTimeUtc();
        record.reason = QStringLiteral("Exact duplicate");
        record.modifiedAt = QDateTime::fromMSecsSinceEpoch(identity->modifiedNanoseconds / 1'000'000, Qt::UTC);
        record.storedFolderPath = chosen;
        record.storedDevice = identity->device;
        record.storedInode = identity->inode;
        list.append(record);
    }
    QDir().mkpath(core::QuarantineStore::defaultRoot());
    if (!core::QuarantineManifest::write(list, core::QuarantineStore::defaultRoot() + QStringLiteral("/manifest.json")).ok())
        return 1;
    for (int i = 0; i < count; ++i) {
        const QString sub = folder + QStringLiteral("/%1").arg(i / 500);
        if (i % 500 == 0)
            QDir().mkpath(sub);
        if (!make(sub + QStringLiteral("/file-%1.bin").arg(i)))
            return 1;
    }
    const core::RemovalGate gate;
    (void)gate.protection(folder); // reads the manifest once
    constexpr int kRounds = 5;
    int refused = 0;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < kRounds; ++round)
        refused += gate.protection(folder).has_value() ? 1 : 0;
    const double micros = static_cast<double>(timer.nsecsElapsed()) / 1e3 / kRounds / count;
    std::printf("%d files walked, %d records of their size, %d refused\n", count, records, refused);
    std::printf("removal gate folder check: %.2f us per file walked\n", micros);
    return refused == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    vellomar::testing::pointHomeFoldersAt(root.path());
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && QString::fromLocal8Bit(argv[1]).startsWith(QStringLiteral("--settle=")))
        return settle(root.path(), std::max(1, QString::fromLocal8Bit(argv[1]).mid(9).toInt()));
    if (argc > 1 && QString::fromLocal8Bit(argv[1]).startsWith(QStringLiteral("--walk=")))
        return walk(root.path(), std::max(1, QString::fromLocal8Bit(argv[1]).mid(7).toInt()),
                    argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 3000);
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
