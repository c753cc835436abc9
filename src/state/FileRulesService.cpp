#include "state/FileRulesService.h"

#include "state/AppPreferences.h"
#include "state/ErrorQueue.h"
#include "state/FileRulesSinks.h"
#include "state/QuarantineService.h"
#include "state/ScanningService.h"

#include "core/files/FolderChoosers.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "filerules/FileRuleEngine.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesApply.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesStore.h"
#include "filerules/RulePass.h"
#include "filerules/TrashAutoEmpty.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace vellomar::app {

using filerules::FileRulePlanItem;

namespace {

constexpr int kMaxNearDistance = 5;

} // namespace

FileRulesService::FileRulesService(std::unique_ptr<filerules::FileRulesController> controller,
                                   QuarantineService &quarantine, ScanningService &scanning,
                                   AppPreferences &preferences, ErrorQueue &errors, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_quarantine(quarantine), m_scanning(scanning),
      m_preferences(preferences), m_errors(errors)
{
    connect(&m_quarantine, &QuarantineService::restoredFromQuarantine, this,
            &FileRulesService::noteRestoredFromQuarantine);
    connect(m_controller.get(), &filerules::FileRulesController::writeFailed, &m_errors, &ErrorQueue::report);
    QPointer<FileRulesService> self(this);
    m_controller->setDuplicateContextProvider([self] {
        return self ? self->makeDuplicateContext()
                    : filerules::FileDuplicateContext::make({}, std::nullopt, kMaxNearDistance);
    });
    m_controller->setQuarantinedFilesProvider([self] {
        return self ? filerules::QuarantinedFiles(self->m_quarantine.quarantine()) : filerules::QuarantinedFiles{};
    });
    m_controller->setAutomaticPass([self] {
        if (self)
            (void)self->runFileRulesPass(false, true);
    });
    m_controller->setTrashPass([self] {
        if (self)
            self->runTrashPass();
    });
}

FileRulesService::~FileRulesService()
{
    // A rules move or Trash removal still running goes through the store's gate.
    m_controller->runner().stop();
}

void FileRulesService::start()
{
    for (const QString &notice : m_controller->takeSkippedFolderNotices())
        m_errors.report(notice);
    m_controller->start();
}

filerules::FileDuplicateContext FileRulesService::makeDuplicateContext() const
{
    return filerules::FileDuplicateContext::make(m_scanning.library(), std::nullopt, kMaxNearDistance);
}

QFuture<void> FileRulesService::runFileRulesPass(bool dryRun, bool automatic)
{
    filerules::FileRulesController &rules = *m_controller;
    if (automatic && (!rules.isWatching() || rules.isBusy()))
        return QtFuture::makeReadyFuture();
    rules.beginPass();
    filerules::RulePass::Request request;
    request.dryRun = dryRun;
    request.automatic = automatic;
    request.dryRunOnly = rules.trust().dryRunOnly;
    request.folders = rules.activeFolders(automatic);
    request.rules = rules.rules();
    request.settings = {rules.now(), makeDuplicateContext(), filerules::WalkPermission::standard(rules.paths().downloads),
                        m_preferences.scanSpeed()};
    request.quarantined = rules.quarantinedFiles();
    request.preview = rules.requestPreview();
    request.at = rules.now();
    request.home = core::realHomeDirectoryPath();
    request.stop = rules.runner().stopTest();

    // What the sinks publish goes to the main thread, ahead of the pass's own result.
    QPointer<FileRulesService> self(this);
    auto quarantine = std::make_shared<RuleQuarantineSink>(
        m_quarantine.store(), m_scanning.library(), request.home,
        [self](const QList<core::QuarantineRecord> &made, const QStringList &errors) {
            QMetaObject::invokeMethod(
                self, [self, made, errors] { self->publishQuarantined(made, errors); }, Qt::QueuedConnection);
        });
    auto review = std::make_shared<RuleReviewSink>(m_scanning.library(), m_scanning.reviewGroups(),
                                                   [self](const core::DuplicateGroup &group) {
                                                       QMetaObject::invokeMethod(
                                                           self, [self, group] { self->m_scanning.addReviewGroup(group); },
                                                           Qt::QueuedConnection);
                                                   });
    // Held by the job itself, so it lives as long as the job runs.
    std::shared_ptr<const core::RemovalGate> gate = m_quarantine.store().removalGate();
    Deferred<void> done;
    rules.runner().run(
        this,
        [request = std::move(request), &held = rules.heldBack(), gate, quarantine, review, self] {
            filerules::RulePass pass(request, held, *gate, *quarantine, *review);
            filerules::RulePass::Result result = pass.run([self](const filerules::PlannedPreview &planned) {
                // An edit made while this plan ran has a newer preview on its way; that one is shown.
                QMetaObject::invokeMethod(
                    self, [self, planned] { (void)self->m_controller->publishPlannedPreview(planned); },
                    Qt::QueuedConnection);
            });
            // The plan and the outcome may hold thousands of items: freed here, not on the
            // window's thread; only the failures go back.
            result.preview = {};
            result.outcome = filerules::FileRuleApplyOutcome{.errors = std::move(result.outcome.errors)};
            return result;
        },
        [this, done, automatic, dryRun](const filerules::RulePass::Result &result) {
            publishPass(result, automatic, dryRun, done);
        });
    return done.future();
}

void FileRulesService::publishQuarantined(const QList<core::QuarantineRecord> &made, const QStringList &errors)
{
    m_quarantine.addRecords(made);
    // Told with the pass's own failures, which come after these.
    m_quarantineFailures += errors;
}

void FileRulesService::reportPassFailures(const QStringList &errors, bool automatic, bool preview)
{
    // While watching, a pass runs at every tick, and a rule that cannot file (a folder it may
    // not write to, a file the gate refuses) fails the same way each time: an automatic pass
    // says it once, not as an alert back the moment it is dismissed, and again once a pass
    // went without it. A pass the user started says its first failure. A Preview files
    // nothing, so it cannot show that a failure is gone: it is no pass without it, and the
    // next tick must not say it again; it says only a failure not told yet.
    QSet<QString> failing(errors.cbegin(), errors.cend());
    const bool toldOnce = automatic || preview;
    const auto toTell = std::find_if(errors.cbegin(), errors.cend(), [this, toldOnce](const QString &error) {
        return !toldOnce || !m_failuresTold.contains(error);
    });
    if (toTell != errors.cend())
        m_errors.report(*toTell);
    if (preview)
        m_failuresTold.unite(failing);
    else
        m_failuresTold = std::move(failing);
}

void FileRulesService::publishPass(const filerules::RulePass::Result &result, bool automatic, bool preview,
                                   Deferred<void> done)
{
    filerules::FileRulesController &rules = *m_controller;
    if (result.notice)
        rules.setLastNotice(*result.notice);
    // The first failure stands for the pass; the notice counts the others.
    reportPassFailures(std::exchange(m_quarantineFailures, {}) + result.outcome.errors, automatic, preview);
    if (!result.applied) {
        rules.endPass();
        done.finish();
        return;
    }
    rules.appendActivity(result.activity);
    if (result.changed > 0 && !rules.trust().silentFileMoves)
        rules.notifier().noteFilesMoved(result.changed);
    // The pass ends once the preview shows what is left, so the next tick never applies a plan
    // of files already filed.
    rules.refreshPreview().then(this, [this, done] {
        m_controller->endPass();
        done.finish();
    });
}

void FileRulesService::noteRestoredFromQuarantine(const core::QuarantineRecord &record, const QString &putBackAt)
{
    if (record.source != core::QuarantineSource::rules || !record.ruleID)
        return;
    // The file is looked at and the hold stored on the runner, never dropped, and ahead of
    // every pass asked for from now on (the runner takes one job at a time, in order). The
    // runner stops before the controller's held-back files go.
    m_controller->runner().runLasting(
        [&held = m_controller->heldBack(), path = putBackAt, rule = *record.ruleID] { held.noteRestored(path, rule); });
}

QFuture<void> FileRulesService::runTrashPass()
{
    filerules::FileRulesController &rules = *m_controller;
    const filerules::FileRulesTrustSettings trust = rules.trust();
    if (!trust.autoEmptyTrash)
        return QtFuture::makeReadyFuture();
    Deferred<void> done;
    std::shared_ptr<const core::RemovalGate> gate = m_quarantine.store().removalGate();
    rules.runner().run(
        this,
        [trust, trash = filerules::rulesTrash(rules.automatedRun()), now = rules.now(), gate] {
            return filerules::emptyTrash(trust, trash, now, *gate);
        },
        [this, trust, done](const filerules::TrashEmptyResult &result) {
            publishTrashPass(trust, result);
            done.finish();
        });
    return done.future();
}

void FileRulesService::publishTrashPass(const filerules::FileRulesTrustSettings &trust, const filerules::TrashEmptyResult &result)
{
    filerules::FileRulesController &rules = *m_controller;
    if (result.needsConfirmation) {
        rules.setLastTrashNotice(filerules::kConfirmTrashNotice);
        return;
    }
    if (result.removed == 0)
        return;
    const QString notice = filerules::trashEmptiedNotice(result.removed, result.freedBytes);
    rules.setLastTrashNotice(notice);
    if (!trust.silentTrashEmpty)
        rules.notifier().postTrashNotification(notice);
}

} // namespace vellomar::app
