#pragma once

#include "core/MediaKind.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The fixture files of the quarantine seeds of automated runs: names, contents, kinds and
// dates, fixed so that screenshots and tests see the same Quarantine every time.
namespace vellomar::automation {

struct SeedFile {
    QString name;
    QByteArray contents;
    core::MediaKind kind = core::MediaKind::other;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
};

// File i of the bulk seed of `count` files: "item_%03d.<ext>" of five kinds in turn,
// bulkSeedFileSize(i) bytes all equal to i mod 251, created 60·i s after 1,700,000,000 s since
// 1970 and modified 30·(count − i) s after that.
[[nodiscard]] SeedFile bulkSeedFile(int index, int count);
// 64 + 17·(i mod 1000) bytes: at most 17,047, so 100,000 files take about 0.9 GB.
[[nodiscard]] qsizetype bulkSeedFileSize(int index);
// "keeper-anchor.mp3".
[[nodiscard]] SeedFile bulkKeeperFile();

// "keep-mixed.mp3", then the two duplicate files.
[[nodiscard]] SeedFile mixedKeeperFile();
[[nodiscard]] QList<SeedFile> mixedDuplicateFiles();

// A rule record of the mixed seed: its file and what the rule said.
struct SeedRuleRecord {
    SeedFile file;
    QUuid ruleID;
    QString ruleName;
    QString matchedSummary;
    QString intendedDestination;
    QString reason;
};
[[nodiscard]] QList<SeedRuleRecord> mixedRuleRecords();

// "keep-track.mp3" and "track_copy.mp3", both "vellomar-ui-seed-audio".
[[nodiscard]] SeedFile plainKeeperFile();
[[nodiscard]] SeedFile plainDuplicateFile();

// The photos the marketing seed looks for at the top of the fixture folder, in order.
[[nodiscard]] const QStringList &marketingPhotoNames();

// A new folder "<prefix><UUID>" in the private temporary folder with its subfolder
// "original"; returns both paths.
struct SeedFolder {
    QString folder;
    QString original;
};
[[nodiscard]] platform::Result<SeedFolder> makeSeedFolder(const QString &prefix);

// Writes the file whole into `folder` as a new file (never over an existing one) and sets
// its modification time when it has one (a failure there is ignored; creation times cannot
// be set here). Returns the file's path, or the system's error ("Could not write <path>"
// with its errno). Asks the fault seam Open(path), then Write(path).
[[nodiscard]] platform::Result<QString> writeSeedFile(const QString &folder, const SeedFile &file);

} // namespace vellomar::automation
