// Rules passes run one after another over real folders, as watching runs them every few
// seconds: what one pass wrote must not make the next one file again.
#include "RulesControllerTestSupport.h"
#include "RulesTestTree.h"

#include "filerules/FileRuleEngine.h"
#include "filerules/FileRulesApply.h"
#include "filerules/HeldBackFiles.h"
#include "filerules/RulePass.h"
#include "filerules/RulePassSinks.h"
#include "platform/AtomicWrite.h"
#include "platform/FileIdentityJson.h"
#include "core/files/RemovalGate.h"

#include <QDir>
#include <QHashSeed>
#include <QDirIterator>
#include <QFileInfo>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::filerules;
using vellomar::filerules::testing::TestTree;
namespace rt = vellomar::filerules::testing;

namespace {

FileRule ruleWith(const QString &name, const QList<FileRuleCondition> &conditions, const FileRuleAction &action,
                  const QList<QUuid> &folderIDs = {})
{
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = name;
    rule.conditions = conditions;
    rule.action = action;
    rule.folderIDs = folderIDs;
    return rule;
}

FileRuleCondition pdfs() { return FileRuleCondition::extensionIn({QStringLiteral("pdf")}); }

WatchedFolder watched(const QString &path, bool includeSubfolders)
{
    return WatchedFolder{QUuid::createUuid(), path, true, false, includeSubfolders};
}

PlanSettings settingsFor(const QString &home)
{
    PlanSettings settings;
    settings.now = QDateTime::currentDateTime();
    settings.walk.isGranted = [](const QString &) { return false; };
    settings.walk.freelyWalked = QStringList{home};
    settings.home = home;
    return settings;
}

// The plan over folders that may all be walked; destinations still need the home, a watched
// folder or a grant.
QList<FileRulePlanItem> planOver(const QList<WatchedFolder> &folders, const QList<FileRule> &rules, PlanSettings settings)
{
    for (const WatchedFolder &folder : folders)
        settings.walk.freelyWalked.append(folder.path);
    return plan(folders, rules, settings);
}

// The application's sinks as a test sees them: they note what they are handed, move into the
// Quarantine only the files named in `moves` (all when empty), and add a Review group only for
// those named in `shows` (all when empty).
struct RecordingSinks final : QuarantineSink, ReviewSink {
    QStringList moves;
    QStringList shows;
    QStringList quarantined;
    QStringList reviewed;

    // Called as each file moves, the way the store's copy to another drive takes its time.
    std::function<void()> whileMoving;

    // Like the application's sink, starts no item once the pass is asked to stop.
    Taken quarantine(const QList<FileRulePlanItem> &items, const platform::StopTest &stop) override
    {
        Taken taken;
        QSet<QString> &moved = taken.moved;
        for (const FileRulePlanItem &item : items) {
            if (stop && stop())
                break;
            quarantined.append(item.fileName);
            if (whileMoving)
                whileMoving();
            if (moves.isEmpty() || moves.contains(item.fileName))
                moved.insert(item.path);
        }
        return taken;
    }
    bool sendToReview(const FileRulePlanItem &item) override
    {
        reviewed.append(item.fileName);
        return shows.isEmpty() || shows.contains(item.fileName);
    }
};

// The application's pass, run here with recording sinks, keeping what the passes hold back.
struct Passes {
    QList<WatchedFolder> folders;
    QList<FileRule> rules;
    PlanSettings settings;
    std::unique_ptr<HeldBackFiles> held = std::make_unique<HeldBackFiles>();
    std::unique_ptr<RecordingSinks> sinks = std::make_unique<RecordingSinks>();
    platform::StopTest stop;

    RulePass::Result pass(bool dryRun, bool automatic)
    {
        RulePass::Request request;
        request.stop = stop;
        request.dryRun = dryRun;
        request.automatic = automatic;
        request.folders = folders;
        request.rules = rules;
        request.settings = settings;
        for (const WatchedFolder &folder : folders)
            request.settings.walk.freelyWalked.append(folder.path);
        request.at = QDateTime::currentDateTime();
        request.home = settings.home.value_or(QString());
        // The files of these passes are written just before them: a copy would wait for them
        // to be quiet, which the tests of moves across file systems look at.
        request.quietAcrossFileSystems = {};
        const core::RemovalGate gate;
        return RulePass(request, *held, gate, *sinks, *sinks).run();
    }
    // The plan as the preview lists it: what the rules' own writes hold back left out.
    QList<FileRulePlanItem> preview() { return pass(true, false).preview.plan; }
    FileRuleApplyOutcome run(bool automatic = false) { return pass(false, automatic).outcome; }
};

QStringList pathsOf(const QList<FileRulePlanItem> &items)
{
    QStringList paths;
    for (const FileRulePlanItem &item : items)
        paths.append(item.path);
    return paths;
}

QStringList filesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// Creates a file whose name is the given bytes, which need not be UTF-8.
void writeRawName(const QString &folder, const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "raw", 3), 3);
    ::close(fd);
}

class RulePasses : public rt::RulesStateTest {};

// Downloads watched with its subfolders and a rule copying invoices into a folder inside it:
// each copy was a candidate whose target was its own path, and the copies doubled every pass.
TEST_F(RulePasses, ACopyIntoTheWatchedTreeIsMadeOnce)
{
    const QString downloads = paths.downloads;
    rt::writeAll(downloads + QStringLiteral("/invoice-7.pdf"), "invoice");
    struct Case {
        QString copyInto;
        bool subfolders;
        QStringList expected;
    };
    for (const Case &c : QList<Case>{
             {downloads + QStringLiteral("/Backup"), true, {"Backup/invoice-7.pdf", "invoice-7.pdf"}},
             {downloads, false, {"invoice-7.pdf"}},
             {downloads, true, {"invoice-7.pdf"}},
         }) {
        QDir(downloads + QStringLiteral("/Backup")).removeRecursively();
        Passes passes{{watched(downloads, c.subfolders)},
                      {ruleWith(QStringLiteral("Back up invoices"),
                                {pdfs(), FileRuleCondition::withText(FileRuleConditionKind::nameContains, "invoice")},
                                FileRuleAction::copyToFolder(c.copyInto))},
                      settingsFor(root())};
        for (int pass = 0; pass < 6; ++pass)
            EXPECT_TRUE(passes.run().errors.isEmpty());
        EXPECT_EQ(filesBelow(downloads), c.expected) << c.copyInto.toStdString();
    }
}

// Two rules moving files between two watched folders, each holding a file of the same name:
// the names grew one " 2" per pass.
TEST_F(RulePasses, RulesMovingBetweenTwoWatchedFoldersDoNotGrowNames)
{
    const QString one = root() + QStringLiteral("/One");
    const QString two = root() + QStringLiteral("/Two");
    rt::writeAll(one + QStringLiteral("/a.pdf"), "first");
    rt::writeAll(two + QStringLiteral("/a.pdf"), "second");
    const WatchedFolder first = watched(one, false);
    const WatchedFolder second = watched(two, false);
    Passes passes{{first, second},
                  {ruleWith(QStringLiteral("One to two"), {pdfs()}, FileRuleAction::moveToFolder(two), {first.id}),
                   ruleWith(QStringLiteral("Two to one"), {pdfs()}, FileRuleAction::moveToFolder(one), {second.id})},
                  settingsFor(root())};
    for (int pass = 0; pass < 5; ++pass)
        passes.run();
    const QStringList names = filesBelow(one) + filesBelow(two);
    EXPECT_EQ(names.size(), 2);
    for (const QString &name : names)
        EXPECT_FALSE(name.contains(QStringLiteral(" 2 2"))) << name.toStdString();
    // The same file seen through two overlapping watched folders is planned once.
    const QString inner = one + QStringLiteral("/Inner");
    rt::writeAll(inner + QStringLiteral("/b.pdf"), "b");
    const auto items = planOver({watched(one, true), watched(inner, false)},
                            {ruleWith(QStringLiteral("Tag"), {pdfs()}, FileRuleAction::addTags({"x"}))},
                            settingsFor(root()));
    QStringList planned;
    for (const FileRulePlanItem &item : items)
        planned.append(item.path);
    EXPECT_EQ(planned.count(inner + QStringLiteral("/b.pdf")), 1);
}

// The pass hands its quarantine and Review items to the application's sinks, in plan order,
// and counts, logs and announces only what they really did: a failed quarantine move and a
// Review item that added no group change nothing the user can see.
TEST_F(RulePasses, OnlyWhatTheSinksReallyDidIsCountedAndLogged)
{
    for (const char *name : {"a.zip", "b.zip", "x.pdf", "y.pdf"})
        rt::writeAll(paths.downloads + QLatin1Char('/') + QLatin1String(name), name);
    Passes passes{{watched(paths.downloads, false)},
                  {ruleWith(QStringLiteral("Old archives"), {FileRuleCondition::extensionIn({QStringLiteral("zip")})},
                            FileRuleAction::quarantine()),
                   ruleWith(QStringLiteral("Look again"), {pdfs()}, FileRuleAction::sendToReview())},
                  settingsFor(root())};
    passes.sinks->moves = {QStringLiteral("a.zip")};
    passes.sinks->shows = {QStringLiteral("y.pdf")};

    const RulePass::Result result = passes.pass(false, false);
    EXPECT_EQ(passes.sinks->quarantined, (QStringList{"a.zip", "b.zip"}));
    EXPECT_EQ(passes.sinks->reviewed, (QStringList{"x.pdf", "y.pdf"}));
    ASSERT_TRUE(result.applied);
    EXPECT_EQ(result.notice, QStringLiteral("Quarantined 1 · review 1"));
    EXPECT_EQ(result.changed, 2);
    QStringList logged;
    for (const FileRuleActivityEntry &entry : result.activity)
        logged.append(entry.fileName + QStringLiteral(": ") + entry.summary);
    EXPECT_EQ(logged, (QStringList{"a.zip: Quarantined", "y.pdf: Sent to Review"}));
    EXPECT_EQ(pathsOf(result.outcome.toQuarantine), QStringList{paths.downloads + QStringLiteral("/a.zip")});

    // A dry run hands nothing over and says what it would file.
    passes.sinks->quarantined.clear();
    const RulePass::Result dry = passes.pass(true, false);
    EXPECT_FALSE(dry.applied);
    EXPECT_EQ(dry.notice, QStringLiteral("4 files would be filed."));
    EXPECT_TRUE(passes.sinks->quarantined.isEmpty());
}

// Quitting during the pass's Quarantine step waited for every item: the sink is handed the
// pass's stop, so once quitting begins no other file starts.
TEST_F(RulePasses, QuittingReachesTheQuarantineStep)
{
    for (const char *name : {"a.zip", "b.zip", "c.zip"})
        rt::writeAll(paths.downloads + QLatin1Char('/') + QLatin1String(name), name);
    Passes passes{{watched(paths.downloads, false)},
                  {ruleWith(QStringLiteral("Old archives"), {FileRuleCondition::extensionIn({QStringLiteral("zip")})},
                            FileRuleAction::quarantine())},
                  settingsFor(root())};
    std::atomic<bool> quitting{false};
    passes.stop = [&quitting] { return quitting.load(); };
    passes.sinks->whileMoving = [&quitting] { quitting = true; };
    (void)passes.pass(false, false);
    EXPECT_EQ(passes.sinks->quarantined, QStringList{QStringLiteral("a.zip")});
}

// A FIFO (or a link to one) at a copy's target blocked the pass for ever; a FIFO among the
// watched files is no candidate at all.
TEST_F(RulePasses, FifosNeverBlockAPass)
{
    const QString out = root() + QStringLiteral("/Out");
    QDir().mkpath(out);
    rt::writeAll(paths.downloads + QStringLiteral("/empty.pdf"), QByteArray());
    rt::writeAll(paths.downloads + QStringLiteral("/linked.pdf"), QByteArray());
    const QString fifo = out + QStringLiteral("/empty.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, out + QStringLiteral("/linked.pdf")));
    const QString watchedFifo = paths.downloads + QStringLiteral("/pipe.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(watchedFifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(watchedFifo, paths.downloads + QStringLiteral("/pipe-link.pdf")));

    Passes passes{{watched(paths.downloads, false)},
                  {ruleWith(QStringLiteral("Copy"), {pdfs()}, FileRuleAction::copyToFolder(out))},
                  settingsFor(root())};
    auto running = std::async(std::launch::async, [&passes] { return passes.run(); });
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the pass blocked on a FIFO";
        for (const QString &path : {fifo, watchedFifo}) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    const auto outcome = running.get();
    QStringList copied;
    for (const FileRulePlanItem &item : outcome.copied)
        copied.append(QFileInfo(*item.destinationPath).fileName());
    EXPECT_EQ(copied, (QStringList{"empty 2.pdf", "linked 2.pdf"}));
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
}

// A name that is not UTF-8 decodes with a replacement character, which may be the name of
// another file: that file was filed twice and the real one never.
TEST_F(RulePasses, NamesThatAreNotUtf8AreSkipped)
{
    writeRawName(paths.downloads, QByteArray("report\xff.pdf"));
    writeRawName(paths.downloads, QByteArray("report\xef\xbf\xbd.pdf")); // U+FFFD, valid UTF-8
    writeRawName(paths.downloads, QByteArray("sub\xfe"));
    ::mkdir(QFile::encodeName(paths.downloads + QStringLiteral("/sub\xfe")).constData(), 0755);
    for (const bool subfolders : {false, true}) {
        const auto items = planOver({watched(paths.downloads, subfolders)},
                                {ruleWith(QStringLiteral("PDFs"), {pdfs()}, FileRuleAction::addTags({"x"}))},
                                settingsFor(root()));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].fileName, QStringLiteral("report\uFFFD.pdf"));
    }
}

// A destination outside the home and outside every granted or watched folder is none, and
// applying names the rule.
TEST_F(RulePasses, ARuleFilesOnlyIntoTheHomeAGrantOrAWatchedFolder)
{
    rt::writeAll(paths.downloads + QStringLiteral("/a.pdf"), "a");
    const QString home = root() + QStringLiteral("/home");
    const QString elsewhere = root() + QStringLiteral("/watched-elsewhere");
    const QString granted = root() + QStringLiteral("/granted");
    struct Case {
        QString folder;
        bool allowed;
    };
    for (const Case &c : QList<Case>{{QStringLiteral("/"), false},
                                     {QStringLiteral("/usr"), false},
                                     {QStringLiteral("/etc/cron.d"), false},
                                     {root() + QStringLiteral("/outside"), false},
                                     {home + QStringLiteral("/Filed"), true},
                                     {paths.downloads + QStringLiteral("/Filed"), true},
                                     {elsewhere + QStringLiteral("/Deep"), true},
                                     {granted + QStringLiteral("/x"), true}}) {
        PlanSettings settings = settingsFor(home);
        settings.walk.freelyWalked = QStringList{paths.downloads};
        settings.walk.isGranted = [granted](const QString &path) { return platform::isSameOrInside(path, granted); };
        const auto items = planOver({watched(paths.downloads, false), watched(elsewhere, false)},
                                {ruleWith(QStringLiteral("Somewhere"), {pdfs()}, FileRuleAction::moveToFolder(c.folder))},
                                settings);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].destinationPath.has_value(), c.allowed) << c.folder.toStdString();
        if (!c.allowed) {
            const auto outcome = applyPlan(items);
            ASSERT_EQ(outcome.errors.size(), 1);
            EXPECT_EQ(outcome.errors[0], QStringLiteral("a.pdf: the rule “Somewhere” names no folder it can file into."));
        }
    }
    EXPECT_TRUE(QFile::exists(paths.downloads + QStringLiteral("/a.pdf")));
}

// A download still being written was filed in pieces. Watch passes file a file only once it
// showed the same identity on two passes in a row; "Run now" files at once.
TEST_F(RulePasses, WatchPassesFileOnlySettledFiles)
{
    const QString out = root() + QStringLiteral("/Out");
    const QString growing = paths.downloads + QStringLiteral("/big.pdf");
    rt::writeAll(growing, "part 1");
    Passes passes{{watched(paths.downloads, false)},
                  {ruleWith(QStringLiteral("Move"), {pdfs()}, FileRuleAction::moveToFolder(out))},
                  settingsFor(root())};
    EXPECT_TRUE(passes.run(true).moved.isEmpty()) << "first seen";
    {
        QFile file(growing);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(" part 2");
    }
    EXPECT_TRUE(passes.run(true).moved.isEmpty()) << "grew since the last pass";
    ASSERT_EQ(passes.run(true).moved.size(), 1) << "the same on two passes";
    EXPECT_EQ(rt::readAll(out + QStringLiteral("/big.pdf")), QByteArray("part 1 part 2"));
    EXPECT_EQ(filesBelow(out), QStringList{"big.pdf"});

    rt::writeAll(paths.downloads + QStringLiteral("/now.pdf"), "now");
    EXPECT_EQ(passes.run(false).moved.size(), 1) << "Run now files at once";
}

// A file the user restored from a rule's quarantine was taken again within seconds. It is
// left alone by that rule, across restarts, until it changes; other rules still see it.
TEST_F(RulePasses, ARestoredFileIsLeftAloneByItsRuleUntilItChanges)
{
    const QString file = paths.downloads + QStringLiteral("/setup.zip");
    rt::writeAll(file, "installer");
    const FileRule quarantine = ruleWith(QStringLiteral("Old installers"),
                                         {FileRuleCondition::extensionIn({QStringLiteral("zip")})},
                                         FileRuleAction::quarantine());
    const FileRule other = ruleWith(QStringLiteral("Other"), {FileRuleCondition::extensionIn({QStringLiteral("zip")})},
                                    FileRuleAction::quarantine());
    const auto quarantined = [&](HeldBackFiles &held, const FileRule &rule) {
        const auto items = planOver({watched(paths.downloads, false)}, {rule}, settingsFor(root()));
        return applyPlan(held.itemsToApply(items, false)).toQuarantine.size();
    };
    {
        HeldBackFiles held;
        held.noteRestored(file, quarantine.id);
        EXPECT_EQ(quarantined(held, quarantine), 0);
        EXPECT_EQ(quarantined(held, other), 1);
    }
    {
        HeldBackFiles afterRestart;
        EXPECT_EQ(quarantined(afterRestart, quarantine), 0);
    }
    rt::writeAll(file, "a new version");
    {
        HeldBackFiles afterChange;
        EXPECT_EQ(quarantined(afterChange, quarantine), 1);
        EXPECT_FALSE(afterChange.isRestoredFor(file, quarantine.id)) << "a changed file's entry is dropped";
    }
    HeldBackFiles forgotten;
    EXPECT_FALSE(forgotten.isRestoredFor(file, quarantine.id)) << "and dropped from the preferences too";
    // A restored file that is gone is dropped as well.
    forgotten.noteRestored(file, quarantine.id);
    QFile::remove(file);
    rt::writeAll(paths.downloads + QStringLiteral("/other.zip"), "x");
    (void)quarantined(forgotten, quarantine);
    EXPECT_FALSE(HeldBackFiles().isRestoredFor(file, quarantine.id));
}

// Two different rules chained across two watched folders: the first files into the second
// folder, whose own rule files on. Every file the rules wrote was held back from every rule,
// so the second rule never took it while the preview listed it.
TEST_F(RulePasses, TwoChainedRulesFileAFileInTwoPasses)
{
    const QString inbox = root() + QStringLiteral("/Inbox");
    const QString sorting = root() + QStringLiteral("/Sorting");
    const QString archive = root() + QStringLiteral("/Archive");
    rt::writeAll(inbox + QStringLiteral("/a.pdf"), "a");
    const WatchedFolder first = watched(inbox, false);
    const WatchedFolder second = watched(sorting, false);
    Passes passes{{first, second},
                  {ruleWith(QStringLiteral("Inbox to sorting"), {pdfs()}, FileRuleAction::moveToFolder(sorting), {first.id}),
                   ruleWith(QStringLiteral("Sorting to archive"), {pdfs()}, FileRuleAction::moveToFolder(archive),
                            {second.id})},
                  settingsFor(root())};
    ASSERT_EQ(passes.run().moved.size(), 1);
    EXPECT_EQ(pathsOf(passes.preview()), QStringList{sorting + QStringLiteral("/a.pdf")}) << "listed";
    ASSERT_EQ(passes.run().moved.size(), 1) << "and filed";
    EXPECT_EQ(filesBelow(archive), QStringList{"a.pdf"});
    EXPECT_TRUE(filesBelow(inbox).isEmpty());
    EXPECT_TRUE(filesBelow(sorting).isEmpty());
}

// Two move rules and two copy rules handing files between two watched folders settle after
// one pass, also when the application restarts between passes: the moved file went back and
// its name grew one " 2" per restart. What the rules hold back is not listed either.
TEST_F(RulePasses, RulesHandingFilesBetweenTwoFoldersSettleAcrossRestarts)
{
    struct Case {
        bool copy;
        bool restart;
        QStringList one;
        QStringList two;
    };
    for (const Case &c : QList<Case>{{false, false, {}, {"a.pdf"}},
                                     {false, true, {}, {"a.pdf"}},
                                     {true, false, {"a.pdf"}, {"a.pdf"}},
                                     {true, true, {"a.pdf"}, {"a.pdf"}}}) {
        const QString one = root() + QStringLiteral("/One");
        const QString two = root() + QStringLiteral("/Two");
        QDir(one).removeRecursively();
        QDir(two).removeRecursively();
        QDir().mkpath(two);
        rt::writeAll(one + QStringLiteral("/a.pdf"), "a");
        const WatchedFolder first = watched(one, false);
        const WatchedFolder second = watched(two, false);
        const auto action = [&c](const QString &to) {
            return c.copy ? FileRuleAction::copyToFolder(to) : FileRuleAction::moveToFolder(to);
        };
        auto passes = std::make_unique<Passes>(Passes{
            {first, second},
            {ruleWith(QStringLiteral("One to two"), {pdfs()}, action(two), {first.id}),
             ruleWith(QStringLiteral("Two to one"), {pdfs()}, action(one), {second.id})},
            settingsFor(root())});
        const QString label = QStringLiteral("%1%2").arg(c.copy ? "copy" : "move", c.restart ? ", restarted" : "");
        const auto filed = passes->run();
        ASSERT_EQ(filed.moved.size() + filed.copied.size(), 1) << label.toStdString();
        for (int pass = 0; pass < 4; ++pass) {
            if (c.restart)
                passes = std::make_unique<Passes>(Passes{passes->folders, passes->rules, passes->settings});
            if (!c.copy) {
                EXPECT_TRUE(passes->preview().isEmpty()) << label.toStdString();
            }
            const auto outcome = passes->run();
            EXPECT_TRUE(outcome.moved.isEmpty() && outcome.copied.isEmpty() && outcome.errors.isEmpty())
                << label.toStdString() << ", pass " << pass + 2;
        }
        EXPECT_EQ(filesBelow(one), c.one) << label.toStdString();
        EXPECT_EQ(filesBelow(two), c.two) << label.toStdString();
    }
}

// A rule filing into its own watched folder reached through a link renamed the file at every
// pass ("invoice 2.pdf", "invoice 2 2.pdf" …): the folders were compared as text.
TEST_F(RulePasses, AFolderReachedThroughALinkIsTheFolderItself)
{
    const QString folder = root() + QStringLiteral("/Invoices");
    const QString link = root() + QStringLiteral("/Linked");
    rt::writeAll(folder + QStringLiteral("/invoice.pdf"), "invoice");
    ASSERT_TRUE(QFile::link(folder, link));
    Passes passes{{watched(folder, false)},
                  {ruleWith(QStringLiteral("File invoices"), {pdfs()}, FileRuleAction::moveToFolder(link))},
                  settingsFor(root())};
    for (int pass = 0; pass < 4; ++pass) {
        const auto outcome = passes.run();
        EXPECT_TRUE(outcome.moved.isEmpty() && outcome.errors.isEmpty()) << "pass " << pass + 1;
    }
    EXPECT_EQ(filesBelow(folder), QStringList{"invoice.pdf"});
}

// The memory of the rules' writes forgot arbitrary entries at its bound, as the hash seed
// ordered them: the newest 100 of 20,100 writes must all still be held, whatever the seed.
TEST_F(RulePasses, TheNewestWritesAreKeptAtTheBound)
{
    constexpr int kWrites = int(OwnWrites::kLimit) + 100;
    const QUuid rule = QUuid::createUuid();
    const auto identity = [](int index) {
        platform::FileIdentity identity;
        identity.device = 7;
        identity.inode = uint64_t(index) + 1;
        identity.byteSize = 1;
        identity.kind = platform::FileIdentity::Kind::regularFile;
        return identity;
    };
    for (int round = 0; round < 3; ++round) {
        QHashSeed::resetRandomGlobalSeed();
        OwnWrites writes;
        QList<OwnWrite> written;
        for (int index = 0; index < kWrites; ++index)
            written.append({QStringLiteral("/w/%1.pdf").arg(index), identity(index), rule, false, {}, {}});
        writes.note(written);
        ASSERT_EQ(writes.size(), OwnWrites::kLimit);
        const auto heldAt = [&](int index) {
            FileRulePlanItem item;
            item.path = QStringLiteral("/w/%1.pdf").arg(index);
            item.ruleID = rule;
            item.seen = identity(index);
            return writes.holds(item);
        };
        for (int index = kWrites - 100; index < kWrites; ++index)
            ASSERT_TRUE(heldAt(index)) << "round " << round << ", write " << index;
        for (int index = 0; index < 100; ++index)
            ASSERT_FALSE(heldAt(index)) << "round " << round << ", write " << index << " is among the oldest";
    }
}


// The files restored from a rule's quarantine had no bound, where the other memories keep
// 20,000: the oldest are forgotten first, from a memory an earlier version let grow too and as
// each new one is noted, and the file keeps the order.
TEST_F(RulePasses, TheNewestRestoredFilesAreKeptAtTheBound)
{
    constexpr int kStored = int(HeldBackFiles::kRestoredLimit) + 100;
    const QUuid rule = QUuid::createUuid();
    const auto pathOf = [](int index) { return QStringLiteral("/r/%1.zip").arg(index); };
    nlohmann::json entries = nlohmann::json::array();
    for (int index = 0; index < kStored; ++index) {
        platform::FileIdentity identity;
        identity.device = 7;
        identity.inode = uint64_t(index) + 1;
        identity.byteSize = 1;
        nlohmann::json entry = platform::identityFields(identity);
        entry["path"] = pathOf(index).toStdString();
        entry["ruleID"] = rule.toString(QUuid::WithoutBraces).toStdString();
        entries.push_back(std::move(entry));
    }
    ASSERT_TRUE(platform::writeJsonFile(HeldBackFiles::restoredFilePath(), entries).ok());

    HeldBackFiles held;
    EXPECT_EQ(held.restoredPaths().size(), HeldBackFiles::kRestoredLimit);
    EXPECT_FALSE(held.isRestoredFor(pathOf(99), rule)) << "among the oldest";
    EXPECT_TRUE(held.isRestoredFor(pathOf(100), rule));
    EXPECT_TRUE(held.isRestoredFor(pathOf(kStored - 1), rule));

    const QString restored = paths.downloads + QStringLiteral("/setup.zip");
    rt::writeAll(restored, "installer");
    held.noteRestored(restored, rule);
    EXPECT_EQ(held.restoredPaths().size(), HeldBackFiles::kRestoredLimit);
    EXPECT_FALSE(held.isRestoredFor(pathOf(100), rule)) << "the oldest goes for the newest";
    EXPECT_TRUE(held.isRestoredFor(pathOf(101), rule));

    HeldBackFiles afterRestart;
    EXPECT_EQ(afterRestart.restoredPaths().size(), HeldBackFiles::kRestoredLimit);
    EXPECT_TRUE(afterRestart.isRestoredFor(restored, rule));
    EXPECT_TRUE(afterRestart.isRestoredFor(pathOf(101), rule));
    afterRestart.noteRestored(restored, rule);
    EXPECT_TRUE(afterRestart.isRestoredFor(pathOf(101), rule)) << "noting a remembered file again drops nothing";
    EXPECT_FALSE(HeldBackFiles().isRestoredFor(pathOf(100), rule));
}

} // namespace
