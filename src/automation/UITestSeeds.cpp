#include "automation/UITestSeeds.h"

#include "compress/CompressionController.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesStore.h"
#include "platform/FileContents.h"
#include "platform/FileListing.h"
#include "platform/OwnFiles.h"

#include "automation/LaunchArgumentReaders.h"
#include "automation/QuarantineSeedFixtures.h"
#include "core/files/FolderAccess.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/LaunchArguments.h"
#include "state/AppState.h"
#include "state/Deferred.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace vellomar::automation {
namespace {

using app::AppSection;
using app::AppState;
using app::Deferred;
using app::finishedFuture;
using core::MediaItem;
using core::QuarantineRuleInfo;
using core::QuarantineSource;
using platform::Error;
using platform::Result;

// One store step: these items quarantined with one manifest write, all with the same words.
struct StoreStep {
    QList<MediaItem> items;
    QString reason;
    std::optional<QString> keeperPath;
    QuarantineSource source = QuarantineSource::duplicates;
    QuarantineRuleInfo rule;
};

const QStringList kSeedArguments = {
    QStringLiteral("--uitesting-seed-quarantine-marketing"), QStringLiteral("--uitesting-seed-quarantine-missing"),
    QStringLiteral("--uitesting-seed-quarantine-mixed"),     QStringLiteral("--uitesting-seed-quarantine"),
    QStringLiteral("--uitesting-seed-compress"),             QStringLiteral("--uitesting-seed-scan"),
    QStringLiteral("--uitesting-seed-file-rules"),
};

// Any count above 0 is accepted, but the bulk seed writes at most this many files: each is
// written and recorded before the window shows, 100,000 already covers the largest
// Quarantine the screens are measured with, and a count near the 64-bit limit would only fill
// the disk and keep the run from ever starting.
constexpr int64_t kMostBulkSeedFiles = 100'000;

bool asksForASeed()
{
    return uiTestSeedQuarantineCount().has_value()
        || std::any_of(kSeedArguments.begin(), kSeedArguments.end(),
                       [](const QString &argument) { return platform::hasLaunchArgument(argument); });
}

MediaItem itemFor(const QString &path, const SeedFile &file)
{
    MediaItem item;
    item.path = path;
    item.kind = file.kind;
    item.byteSize = file.contents.size();
    item.createdAt = file.createdAt;
    item.modifiedAt = file.modifiedAt;
    return item;
}

// Writes the files into `folder` in order; the items of those in `quarantined`.
Result<QList<MediaItem>> writeFiles(const QString &folder, const QList<SeedFile> &files)
{
    QList<MediaItem> items;
    for (const SeedFile &file : files) {
        const auto written = writeSeedFile(folder, file);
        if (!written.ok())
            return written.error();
        items.append(itemFor(written.value(), file));
    }
    return items;
}

Result<SeedFolder> prepareFolder(const QString &prefix, const QStringList &extraGrants = {})
{
    auto folder = makeSeedFolder(prefix);
    if (folder.ok())
        core::FolderAccess::remember(QStringList{folder.value().original, folder.value().folder} + extraGrants);
    return folder;
}

// Writes a part of a seed's fixture files and says what to store of them.
using SeedPhase = std::function<Result<QList<StoreStep>>()>;

// The frame every quarantine seed shares: empty the quarantine, then for each phase in turn
// prepare its fixture files on the main thread and run its store steps in order, so a later
// phase's failure leaves the earlier phases' records in place. The first failure ends the
// seed with its message in lastError; what was done before stays done. `after` runs once
// every step worked.
QFuture<void> runQuarantineSeed(AppState &state, QList<SeedPhase> phases, std::function<QFuture<void>()> after = {})
{
    Deferred<void> done;
    core::QuarantineStore &store = state.quarantineStore();
    store.deleteAllAsync().then(&state, [&state, &store, done, phases = std::move(phases),
                                         after = std::move(after)](platform::Status emptied) {
        if (!emptied) {
            state.setLastError(emptied.error().message);
            return done.finish();
        }
        auto pendingPhases = std::make_shared<QList<SeedPhase>>(phases);
        auto remaining = std::make_shared<QList<StoreStep>>();
        auto next = std::make_shared<std::function<void()>>();
        // The closure holds itself only weakly; each pending store step holds it strongly, so
        // it lives exactly as long as steps remain.
        *next = [&state, &store, done, pendingPhases, remaining, weakNext = std::weak_ptr(next), after] {
            while (remaining->isEmpty() && !pendingPhases->isEmpty()) {
                const auto steps = pendingPhases->takeFirst()();
                if (!steps.ok()) {
                    state.setLastError(steps.error().message);
                    return done.finish();
                }
                *remaining = steps.value();
            }
            if (remaining->isEmpty()) {
                if (!after)
                    return done.finish();
                after().then(&state, [done] { done.finish(); });
                return;
            }
            const StoreStep step = remaining->takeFirst();
            // quarantineItems moves and records in one step: a failure part-way puts the moved
            // files back, so no fixture file is ever left in the store without its record.
            store.quarantineItemsAsync(step.items, step.reason, step.keeperPath, step.source, step.rule)
                .then(&state, [&state, done, next = weakNext.lock()](Result<QList<core::QuarantineRecord>> recorded) {
                    if (!recorded.ok()) {
                        state.setLastError(recorded.error().message);
                        return done.finish();
                    }
                    (*next)();
                });
        };
        (*next)();
    });
    return done.future();
}

QFuture<void> runQuarantineSeed(AppState &state, SeedPhase prepare, std::function<QFuture<void>()> after = {})
{
    return runQuarantineSeed(state, QList<SeedPhase>{std::move(prepare)}, std::move(after));
}

// A fixture copied into a seed's own folder as a new file, never over one. Read whole: the
// fixtures are a few photos.
std::optional<QString> copySeedFixture(const QString &source, const QString &folder, const QString &name)
{
    const auto bytes = platform::readFileBytes(source);
    if (!bytes.ok() || !bytes.value())
        return std::nullopt;
    const auto written = writeSeedFile(folder, SeedFile{name, *bytes.value()});
    if (!written.ok())
        return std::nullopt;
    return written.value();
}

} // namespace

QFuture<void> UITestSeeds::seedUITestFixtures()
{
    if (!platform::hasLaunchArgument(QStringLiteral("--uitesting")) || !asksForASeed())
        return finishedFuture();
    // Seeds empty the quarantine and replace data: only ever inside a test suite of their own.
    if (!platform::testSuiteName()) {
        m_state.setLastError(QStringLiteral("Fixtures are seeded only into a test suite (VELLOMAR_TEST_SUITE); "
                                            "nothing was changed."));
        return finishedFuture();
    }
    QFuture<void> quarantineSeed;
    bool ranQuarantineSeed = true;
    if (platform::hasLaunchArgument(QStringLiteral("--uitesting-seed-quarantine-marketing")))
        quarantineSeed = seedMarketingQuarantine();
    else if (const auto count = uiTestSeedQuarantineCount())
        quarantineSeed = seedBulkQuarantine(int(std::min<int64_t>(*count, kMostBulkSeedFiles)));
    else if (platform::hasLaunchArgument(QStringLiteral("--uitesting-seed-quarantine-missing")))
        quarantineSeed = seedMissingQuarantine();
    else if (platform::hasLaunchArgument(QStringLiteral("--uitesting-seed-quarantine-mixed")))
        quarantineSeed = seedMixedQuarantine();
    else if (platform::hasLaunchArgument(QStringLiteral("--uitesting-seed-quarantine")))
        quarantineSeed = seedPlainQuarantine();
    else {
        quarantineSeed = finishedFuture();
        ranQuarantineSeed = false;
    }
    Deferred<void> done;
    AppState &state = m_state;
    quarantineSeed.then(&m_state, [&state, done, ranQuarantineSeed] {
        const bool hasGoto = uiTestGotoSection().has_value();
        if (ranQuarantineSeed && !hasGoto)
            state.setSelectedSection(AppSection::quarantine);
        if (platform::hasLaunchArgument(QStringLiteral("--uitesting-seed-compress")))
            UITestSeeds(state).seedCompressQueue();
        if (platform::hasLaunchArgument(QStringLiteral("--uitesting-seed-scan")))
            UITestSeeds(state).seedScanFolder();
        if (platform::hasLaunchArgument(QStringLiteral("--uitesting-seed-file-rules")))
            UITestSeeds(state).seedFileRules();
        done.finish();
    });
    return done.future();
}

QFuture<void> UITestSeeds::seedMarketingQuarantine()
{
    return runQuarantineSeed(m_state, []() -> Result<QList<StoreStep>> {
        const auto fixtures = uiTestFixtureRoot();
        if (!fixtures)
            return Error{0, QStringLiteral("Marketing quarantine seed needs VELLOMAR_UI_FIXTURE_ROOT")};
        const auto folder = prepareFolder(QStringLiteral("vellomar-ui-marketing-"), {*fixtures});
        if (!folder.ok())
            return folder.error();
        const QString original = folder.value().original;
        StoreStep step;
        for (const QString &name : marketingPhotoNames()) {
            const QString source = *fixtures + QLatin1Char('/') + name;
            if (!QFileInfo(source).isFile())
                continue;
            const auto copy = copySeedFixture(source, original, name);
            if (!copy)
                return Error{0, QStringLiteral("Could not copy %1").arg(source)};
            MediaItem item;
            item.path = *copy;
            item.kind = core::MediaKind::photo;
            item.byteSize = QFileInfo(*copy).size();
            step.items.append(item);
        }
        if (step.items.isEmpty())
            return Error{0, QStringLiteral("No marketing photos found in fixture root")};
        const auto keeper = copySeedFixture(step.items.first().path, original, QStringLiteral("keeper-red-rocks.jpg"));
        if (!keeper)
            return Error{0, QStringLiteral("Could not copy %1").arg(step.items.first().path)};
        step.reason = QStringLiteral("Exact duplicate");
        step.keeperPath = *keeper;
        return QList<StoreStep>{step};
    });
}

QFuture<void> UITestSeeds::seedBulkQuarantine(int count)
{
    return runQuarantineSeed(m_state, [count]() -> Result<QList<StoreStep>> {
        const auto folder = prepareFolder(QStringLiteral("vellomar-ui-many-"));
        if (!folder.ok())
            return folder.error();
        // Each file is made, written and let go in turn: only the items stay in memory.
        QList<MediaItem> items;
        items.reserve(count);
        for (int index = 0; index < count; ++index) {
            const SeedFile file = bulkSeedFile(index, count);
            const auto written = writeSeedFile(folder.value().original, file);
            if (!written.ok())
                return written.error();
            items.append(itemFor(written.value(), file));
        }
        const auto keeper = writeSeedFile(folder.value().original, bulkKeeperFile());
        if (!keeper.ok())
            return keeper.error();
        // One step: the store's cost per file does not grow with the length of the list.
        return QList<StoreStep>{{std::move(items), QStringLiteral("UI test bulk seed"), keeper.value()}};
    });
}

QFuture<void> UITestSeeds::seedMissingQuarantine()
{
    Deferred<void> done;
    AppState &state = m_state;
    // When the bulk seed stopped with an error nothing is removed: the manifest may then hold
    // records this seed did not make.
    const std::optional<QString> errorBefore = m_state.lastError();
    seedBulkQuarantine(4).then(&m_state, [&state, done, errorBefore] {
        if (state.lastError() != errorBefore)
            return done.finish();
        state.quarantineStore().readManifestAsync().then(
            &state, [done](Result<QList<core::QuarantineRecord>> manifest) {
                if (manifest.ok() && !manifest.value().isEmpty()) {
                    QList<core::QuarantineRecord> records = manifest.value();
                    std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
                        return a.fileName < b.fileName;
                    });
                    // The stored file as the store noted it when it was made: removed only while
                    // the path still holds that file (the seed's store lies in the fixture home,
                    // outside Vellomar's folders).
                    const core::QuarantineRecord &first = records.first();
                    if (first.storedDevice && first.storedInode) {
                        platform::FileIdentity made;
                        made.device = *first.storedDevice;
                        made.inode = *first.storedInode;
                        made.kind = platform::FileIdentity::Kind::regularFile;
                        if (const auto stored = platform::notedOwnFile(first.quarantinePath, made))
                            (void)platform::removeOwnFile(*stored);
                    }
                }
                done.finish();
            });
    });
    return done.future();
}

QFuture<void> UITestSeeds::seedMixedQuarantine()
{
    AppState &state = m_state;
    // The kept file and its two duplicates are written and recorded first, then the three rule
    // files: a rule file that cannot be written leaves the duplicates' records in place.
    auto original = std::make_shared<QString>();
    const SeedPhase duplicates = [original]() -> Result<QList<StoreStep>> {
        const auto folder = prepareFolder(QStringLiteral("vellomar-ui-mixed-"));
        if (!folder.ok())
            return folder.error();
        *original = folder.value().original;
        const auto keeper = writeSeedFile(*original, mixedKeeperFile());
        if (!keeper.ok())
            return keeper.error();
        const auto copies = writeFiles(*original, mixedDuplicateFiles());
        if (!copies.ok())
            return copies.error();
        return QList<StoreStep>{{copies.value(), QStringLiteral("Exact duplicate"), keeper.value()}};
    };
    const SeedPhase rules = [original]() -> Result<QList<StoreStep>> {
        const auto records = mixedRuleRecords();
        QList<SeedFile> ruleFiles;
        for (const auto &rule : records)
            ruleFiles.append(rule.file);
        const auto ruleItems = writeFiles(*original, ruleFiles);
        if (!ruleItems.ok())
            return ruleItems.error();
        QList<StoreStep> steps;
        for (qsizetype index = 0; index < records.size(); ++index) {
            const auto &rule = records[index];
            steps.append({{ruleItems.value()[index]},
                          rule.reason,
                          std::nullopt,
                          QuarantineSource::rules,
                          {rule.ruleID, rule.ruleName, rule.matchedSummary, rule.intendedDestination}});
        }
        return steps;
    };
    return runQuarantineSeed(
        m_state, QList<SeedPhase>{duplicates, rules},
        [&state]() {
            // The one seed that publishes the list itself, before start-up loads it again.
            Deferred<void> published;
            state.quarantineService().loadManifest().then(&state, [&state, published](platform::Status loaded) {
                if (!loaded.ok())
                    state.setLastError(loaded.error().message);
                published.finish();
            });
            return published.future();
        });
}

QFuture<void> UITestSeeds::seedPlainQuarantine()
{
    return runQuarantineSeed(m_state, []() -> Result<QList<StoreStep>> {
        const auto folder = prepareFolder(QStringLiteral("vellomar-ui-seed-"));
        if (!folder.ok())
            return folder.error();
        const auto keeper = writeSeedFile(folder.value().original, plainKeeperFile());
        if (!keeper.ok())
            return keeper.error();
        const auto copy = writeFiles(folder.value().original, {plainDuplicateFile()});
        if (!copy.ok())
            return copy.error();
        return QList<StoreStep>{{copy.value(), QStringLiteral("UI test seed"), keeper.value()}};
    });
}

void UITestSeeds::seedCompressQueue()
{
    const auto fixtures = uiTestFixtureRoot();
    if (!fixtures)
        return;
    core::FolderAccess::remember({*fixtures});
    // Only queued: nothing is compressed until the run button is pressed.
    m_state.compression().add({*fixtures});
    if (!uiTestGotoSection())
        m_state.setSelectedSection(AppSection::compress);
}

void UITestSeeds::seedScanFolder()
{
    const auto fixtures = uiTestFixtureRoot();
    if (!fixtures)
        return;
    core::FolderAccess::remember({*fixtures});
    (void)m_state.startScan({*fixtures});
}

void UITestSeeds::seedFileRules()
{
    const filerules::FileRulePaths paths = filerules::FileRulePaths::current();
    const QStringList folders{paths.downloads, paths.documents, paths.pictures, paths.screenshots,
                              platform::childPath(paths.documents, QStringLiteral("Filed"))};
    for (const QString &folder : folders)
        (void)platform::makeDirectories(folder);
    core::FolderAccess::remember(folders);
    filerules::FileRulesController &rules = m_state.fileRules();
    rules.setPaths(paths);
    filerules::WatchedFolder downloads = filerules::downloadsWatchedFolder(paths);
    downloads.includeSubfolders = filerules::includeSubfoldersFromEnvironment();
    // Replaces whatever rules and folders the run's suite had, then saves and refreshes.
    rules.importDocument(filerules::defaultRules(paths.downloads, 30),
                         QList<filerules::WatchedFolder>{downloads} + filerules::extraWatchedFoldersFromEnvironment());
}

} // namespace vellomar::automation
