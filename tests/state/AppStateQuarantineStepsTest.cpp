// Changes to the Quarantine that come one record at a time at scale: a bulk deletion, Compress's
// originals sent while the store is busy and the files of one rules pass each share a manifest
// write, and every record keeps its own outcome.
#include "AppStateTestSupport.h"

#include "filerules/FileRuleModel.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentity.h"
#include "state/FileRulesSinks.h"
#include "support/FaultPlan.h"

#include <cerrno>
#include <future>

namespace vellomar::testing {
namespace {

using Kind = core::QuarantineBulkProgress::Kind;

// Counts the manifest writes that the plan has logged so far, matching on the end of the path
// because the store folder differs from run to run. A test makes its plan after its set-up, so the
// writes of the set-up stay out of the count.
int manifestWrites(const platform::FaultPlan &plan)
{
    int writes = 0;
    for (const auto &[operation, path] : plan.log())
        if (operation == platform::FileOperation::Write && path.endsWith(QLatin1String("/manifest.json")))
            ++writes;
    return writes;
}

// Keeps the store's worker busy until the returned function is called.
std::function<void()> holdWorker(core::QuarantineStore &store)
{
    // The promise can't be copied but a std::function must be, so the promise sits behind a shared
    // pointer. The job in the store holds a shared future for the same reason.
    auto release = std::make_shared<std::promise<void>>();
    (void)store.submit([held = release->get_future().share()](core::QuarantineStore &) { held.wait(); });
    // Call it once: a second set_value would throw. If a test ends early without calling it,
    // destroying the function destroys the promise, which also ends the wait, so the worker isn't
    // left hanging.
    return [release] { release->set_value(); };
}

class AppStateQuarantineStepsTest : public AppStateFixture {};

// The fault hits the record in the middle of the run, so the test shows both that the records
// before it stay deleted and that those after it are still tried.
TEST_F(AppStateQuarantineStepsTest, ABulkDeletionWritesTheManifestOncePerBatchAndKeepsWhatCouldNotGo)
{
    auto &app = makeState();
    QList<core::MediaItem> items;
    for (int i = 0; i < 12; ++i)
        items.append(makeItem(QStringLiteral("f%1.mp3").arg(i), QByteArray::number(i)));
    // The twelve files go in before the fault plan exists, so the manifest writes made here don't
    // count against the limit below.
    ASSERT_TRUE(waitFor(app.quarantineService().quarantineMediaItems(items, QStringLiteral("Exact duplicate"),
                                                                     std::nullopt, {userFolder}, nullptr)));
    // A copy of the list, needed because the deletion shrinks the app's own list while the checks
    // at the end still look up records by their old index.
    const QList<core::QuarantineRecord> records = app.quarantine();
    ASSERT_EQ(records.size(), 12);
    QSet<QUuid> ids;
    for (const auto &record : records)
        ids.insert(record.id);

    platform::FaultPlan plan;
    // Index 5 is the sixth record, f5.mp3, as the list keeps the order in which the files were
    // passed in.
    plan.failOperation(platform::FileOperation::Remove, records.at(5).quarantinePath, EIO);
    // One record's failure doesn't stop the run from finishing. It comes out through lastError and
    // through the record that stays in the list.
    ASSERT_TRUE(waitFor(app.runQuarantineBulk(Kind::deleting, ids, [&app](const core::QuarantineRecord &record) {
        return app.deleteForBulk(record);
    })));
    // One write per batch (a batch stays open at least a tenth of a second), not one per record.
    EXPECT_LE(manifestWrites(plan), 4);
    ASSERT_TRUE(app.lastError().has_value());
    EXPECT_TRUE(app.lastError()->startsWith(QStringLiteral("Couldn’t delete “f5.mp3”")))
        << app.lastError()->toStdString();
    ASSERT_EQ(app.quarantine().size(), 1);
    EXPECT_EQ(app.quarantine().front().id, records.at(5).id);
    // Eleven files must be gone from the store and the one whose removal failed must still be
    // there, so the record left in the list points at a real file.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(QFileInfo::exists(records.at(i).quarantinePath), i == 5) << i;
    expectAgreement();
}

// Four requests meet three outcomes: the first and last succeed, the second is refused because its
// file changed, and the third fails in the rename. Neither failure may spill over to its
// neighbours in the shared write.
TEST_F(AppStateQuarantineStepsTest, CompressedOriginalsSentWhileTheStoreIsBusyShareOneWriteAndEachGetsItsOwnAnswer)
{
    auto &app = makeState();
    const QString reason = QStringLiteral("Original of a file you compressed");
    // Keeps the identity as it was when the item was made, so that the later request can show the
    // store which version of the file was meant.
    struct Original {
        core::MediaItem item;
        platform::FileIdentity seen;
    };
    QList<Original> originals;
    for (int i = 0; i < 4; ++i) {
        const core::MediaItem item = makeItem(QStringLiteral("IMG_%1.jpg").arg(i), QByteArray::number(i).repeated(10));
        // Read before the second file is overwritten below. Reading it afterwards would give the
        // new version's identity, and the store would have no reason to refuse.
        const auto seen = platform::fileIdentity(item.path);
        ASSERT_TRUE(seen);
        originals.append({item, *seen});
    }
    // Saved over after the engine read it: the store must refuse that version.
    writeFile(originals.at(1).item.path, "a newer version, saved during the run");

    platform::FaultPlan plan;
    plan.failOperation(platform::FileOperation::Rename, originals.at(2).item.path, EIO);
    // The worker has to be held before the first request goes in. Otherwise it could finish one
    // request and write the manifest before the next arrives, and the count of one write would
    // depend on timing.
    const auto release = holdWorker(app.quarantineStore());
    QList<QFuture<platform::Status>> answers;
    for (const Original &original : std::as_const(originals))
        answers.append(app.quarantineCompressedOriginal(original.item.path, core::MediaKind::photo,
                                                        original.item.byteSize, reason, original.seen));
    // Release comes after the last request is queued and before the first wait, since no answer
    // can arrive while the worker is held.
    release();
    for (const auto &answer : std::as_const(answers))
        ASSERT_TRUE(waitFor(answer));

    EXPECT_EQ(manifestWrites(plan), 1);
    EXPECT_TRUE(answers.at(0).result().ok());
    EXPECT_FALSE(answers.at(1).result().ok());
    ASSERT_FALSE(answers.at(2).result().ok());
    // The system's error code reaches the caller unchanged, which tells this failure from the
    // refusal of a changed file.
    EXPECT_EQ(answers.at(2).result().error().code, EIO);
    EXPECT_TRUE(answers.at(3).result().ok());
    EXPECT_TRUE(QFileInfo::exists(originals.at(1).item.path));
    EXPECT_TRUE(QFileInfo::exists(originals.at(2).item.path));

    // The list must hold the first and fourth originals in the order they were sent, with no gap
    // or placeholder for the two that failed.
    QStringList listed;
    for (const core::QuarantineRecord &record : app.quarantine()) {
        listed.append(record.originalPath);
        EXPECT_EQ(record.source, core::QuarantineSource::compressed);
        EXPECT_EQ(record.reason, reason);
    }
    EXPECT_EQ(listed, (QStringList{originals.at(0).item.path, originals.at(3).item.path}));
    expectAgreement();
}

// Of four planned files, a.pdf and d.dmg move, b.pdf fails in its rename and c.pdf is held back.
// The sink is driven directly on a store, without an AppState.
TEST_F(AppStateQuarantineStepsTest, TheFilesOfOneRulesPassShareOneWriteEachWithItsOwnRuleAndOutcome)
{
    core::QuarantineStore store(storeFolder);
    // Writes a file whose content is its own name and returns the plan item for it. The identity
    // is read after the write, so it matches what is on disk when the sink gets the item.
    const auto planned = [this](const QString &name, const QString &rule, std::optional<QString> keeperPath = {}) {
        filerules::FileRulePlanItem item;
        item.path = userFolder + QLatin1Char('/') + name;
        writeFile(item.path, name.toUtf8());
        item.fileName = name;
        // A fresh id per file, so a.pdf and b.pdf share a rule name but not a rule id. A record
        // given its neighbour's rule would fail the id check below.
        item.ruleID = QUuid::createUuid();
        item.ruleName = rule;
        item.matchedSummary = QStringLiteral("matched by ") + rule;
        item.reason = QStringLiteral("Filed by ") + rule;
        item.keeperPath = std::move(keeperPath);
        item.seen = platform::fileIdentity(item.path);
        return item;
    };
    // The third is a duplicate whose kept copy the library never listed: it must stay.
    const QList<filerules::FileRulePlanItem> items{
        planned(QStringLiteral("a.pdf"), QStringLiteral("Old downloads")),
        planned(QStringLiteral("b.pdf"), QStringLiteral("Old downloads")),
        planned(QStringLiteral("c.pdf"), QStringLiteral("Duplicates"), userFolder + QStringLiteral("/kept.pdf")),
        planned(QStringLiteral("d.dmg"), QStringLiteral("Installers")),
    };
    // The kept copy exists and has the same bytes as c.pdf, whose content is its name. A missing
    // or different keeper is therefore not what holds c.pdf back.
    writeFile(userFolder + QStringLiteral("/kept.pdf"), "c.pdf");
    QList<core::QuarantineRecord> published;
    QStringList errors;
    // The callback writes into the two lists above by reference, so they are declared before the
    // sink and outlive it.
    app::RuleQuarantineSink sink(store, {}, m_root.path(),
                                 [&](const QList<core::QuarantineRecord> &made, const QStringList &failures) {
                                     published = made;
                                     errors = failures;
                                 });
    platform::FaultPlan plan;
    plan.failOperation(platform::FileOperation::Rename, items.at(1).path, EIO);
    const filerules::QuarantineSink::Taken taken = sink.quarantine(items, {});

    EXPECT_EQ(manifestWrites(plan), 1);
    EXPECT_EQ(taken.moved, (QSet<QString>{items.at(0).path, items.at(3).path}));
    EXPECT_EQ(taken.stillBeingWritten, 0);
    // One message is for b.pdf, whose rename failed, and one for c.pdf, which had to stay.
    EXPECT_EQ(errors.size(), 2);
    ASSERT_EQ(published.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Maps the published records back to the plan: record 0 is item 0 and record 1 is item 3,
        // as the two between them never moved.
        const filerules::FileRulePlanItem &item = items.at(i == 0 ? 0 : 3);
        EXPECT_EQ(published.at(i).originalPath, item.path);
        EXPECT_EQ(published.at(i).source, core::QuarantineSource::rules);
        EXPECT_EQ(published.at(i).reason, item.reason);
        EXPECT_EQ(published.at(i).ruleID, item.ruleID);
        EXPECT_EQ(published.at(i).ruleName, item.ruleName);
        EXPECT_EQ(published.at(i).matchedSummary, item.matchedSummary);
        EXPECT_EQ(published.at(i).keeperPath, std::nullopt);
    }
    // What the callback was given must equal what the manifest holds, field for field and in the
    // same order.
    EXPECT_EQ(manifest(), published);
    EXPECT_TRUE(QFileInfo::exists(items.at(1).path));
    EXPECT_TRUE(QFileInfo::exists(items.at(2).path));
}

} // namespace
} // namespace vellomar::testing
