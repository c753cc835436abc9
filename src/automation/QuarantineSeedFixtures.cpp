/*
 * Supplies the fixture files of the quarantine seeds and puts them on disk. The file makers only
 * fill in descriptions in memory, with fixed names and contents; nothing is written until a
 * description is handed to the writer. A seed first makes its folder, whose random name keeps runs
 * apart, then writes its files below it as new ones. The folder step and the writing step return
 * an error instead of a value when they fail.
 */
#include "automation/QuarantineSeedFixtures.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vellomar::automation {
namespace {

using core::MediaKind;

// The rule identifiers are the rules engine's fixed identifiers of its built-in rules.
const QUuid kOtherPDFsRuleID = QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
const QUuid kOldInstallersRuleID = QUuid::fromString(QStringLiteral("33333333-3333-3333-3333-333333333333"));
const QUuid kScreenshotsRuleID = QUuid::fromString(QStringLiteral("44444444-4444-4444-4444-444444444444"));

constexpr qint64 kBulkBaseSeconds = 1'700'000'000;

SeedFile textFile(const char *name, const char *contents, MediaKind kind)
{
    return {QString::fromUtf8(name), QByteArray(contents), kind, std::nullopt, std::nullopt};
}

} // namespace

qsizetype bulkSeedFileSize(int index)
{
    // The sizes go round every 1,000 files: growing with i, 100,000 files would need 85 GB.
    return 64 + 17 * qsizetype(index % 1000);
}

SeedFile bulkSeedFile(int index, int count)
{
    struct Row {
        MediaKind kind;
        const char *extension;
    };
    static constexpr Row rows[] = {{MediaKind::audio, "mp3"},
                                   {MediaKind::photo, "jpg"},
                                   {MediaKind::document, "pdf"},
                                   {MediaKind::video, "mp4"},
                                   {MediaKind::code, "swift"}};
    // Index 7 of 10 gives item_007.pdf: row 7 mod 5 = 2, 64 + 17·7 = 183 bytes of value 7, created
    // 420 s after the base and modified 30·3 = 90 s later.
    const Row &row = rows[index % 5];
    SeedFile file;
    file.name = QString::asprintf("item_%03d.", index) + QLatin1String(row.extension);
    // 1000 and 251 share no factor, so size and byte value repeat together only after 251,000
    // files; below that no two bulk files have the same contents.
    file.contents = QByteArray(bulkSeedFileSize(index), char(index % 251));
    file.kind = row.kind;
    const QDateTime created = QDateTime::fromSecsSinceEpoch(kBulkBaseSeconds + 60 * qint64(index), Qt::UTC);
    file.createdAt = created;
    file.modifiedAt = created.addSecs(30 * qint64(count - index));
    return file;
}

SeedFile bulkKeeperFile()
{
    return textFile("keeper-anchor.mp3", "keeper", MediaKind::audio);
}

SeedFile mixedKeeperFile()
{
    return textFile("keep-mixed.mp3", "keeper", MediaKind::audio);
}

QList<SeedFile> mixedDuplicateFiles()
{
    // The bytes differ from each other and from the mixed keeper's, so a comparison of contents
    // would not pair these files.
    return {textFile("dup-photo.jpg", "dup-a", MediaKind::photo), textFile("dup-song.mp3", "dup-b", MediaKind::audio)};
}

QList<SeedRuleRecord> mixedRuleRecords()
{
    // seedMixedQuarantine writes these files in list order and pairs them with their records by
    // position.
    return {
        {textFile("invoice.pdf", "rule-pdf", MediaKind::document), kOtherPDFsRuleID, QStringLiteral("Other PDFs"),
         QStringLiteral("Extension is .pdf"), QStringLiteral("/tmp/Documents/invoice.pdf"),
         QStringLiteral("Rule “Other PDFs” · Extension is .pdf · Sort into folders → Quarantine")},
        {textFile("Installer.dmg", "rule-dmg", MediaKind::other), kOldInstallersRuleID,
         QStringLiteral("Old installers"), QStringLiteral("Extension is .dmg · Older than 30 days"),
         QStringLiteral("Quarantine"),
         QStringLiteral("Rule “Old installers” · Extension is .dmg · Older than 30 days · Quarantine → Quarantine")},
        {textFile("Screenshot 2026-08-16.png", "rule-shot", MediaKind::photo), kScreenshotsRuleID,
         QStringLiteral("Screenshots"), QStringLiteral("Name contains “screenshot”"),
         QStringLiteral("/tmp/Pictures/Screenshots"),
         QStringLiteral("Rule “Screenshots” · Name contains “screenshot” · Move to folder → Quarantine")},
    };
}

SeedFile plainKeeperFile()
{
    return textFile("keep-track.mp3", "vellomar-ui-seed-audio", MediaKind::audio);
}

SeedFile plainDuplicateFile()
{
    // Same bytes as plainKeeperFile, which is what makes this a duplicate; change both together.
    return textFile("track_copy.mp3", "vellomar-ui-seed-audio", MediaKind::audio);
}

const QStringList &marketingPhotoNames()
{
    static const QStringList names = {QStringLiteral("red-rocks.jpg"), QStringLiteral("giraffe.jpg"),
                                      QStringLiteral("desert-sunset.jpg")};
    return names;
}

platform::Result<SeedFolder> makeSeedFolder(const QString &prefix)
{
    SeedFolder seed;
    // The prefix must begin with vellomar-ui- for isFixturePath to recognise what lies in the
    // folder.
    seed.folder = platform::privateTempDirectory() + QLatin1Char('/') + prefix
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    seed.original = seed.folder + QStringLiteral("/original");
    if (platform::Status made = platform::makeDirectories(seed.original); !made)
        return made.error();
    return seed;
}

platform::Result<QString> writeSeedFile(const QString &folder, const SeedFile &file)
{
    const QString path = folder + QLatin1Char('/') + file.name;
    // The error keeps the system's own errno (no space, a name taken, …): it is what the run
    // reports.
    const auto failed = [&path](int error) {
        return platform::Error::fromErrno(error, QStringLiteral("Could not write %1").arg(path));
    };
    if (const int fault = platform::injectedFailure(platform::FileOperation::Open, path))
        return failed(fault);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed(errno);
    // An injected write fault skips the loop but still reaches the close, so the descriptor is not
    // leaked.
    int error = platform::injectedFailure(platform::FileOperation::Write, path);
    for (qsizetype done = 0; error == 0 && done < file.contents.size();) {
        const ssize_t written = ::write(fd, file.contents.constData() + done, size_t(file.contents.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO stands in and ends a loop that would otherwise not
        // advance.
        if (written <= 0)
            error = written < 0 ? errno : EIO;
        else
            done += written;
    }
    // Close runs whatever happened before, and its own error counts only when no earlier one is
    // held.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failed(error);
    // Set last, since writing would move the time to now.
    if (file.modifiedAt)
        (void)platform::setModificationTime(path, *file.modifiedAt);
    return path;
}

} // namespace vellomar::automation
