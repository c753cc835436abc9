#pragma once

#include "state/Deferred.h"
#include "filerules/RulePass.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace vellomar::core {
struct QuarantineRecord;
} // namespace vellomar::core

namespace vellomar::filerules {
class FileRulesController;
struct FileDuplicateContext;
struct FileRulePlanItem;
struct FileRuleApplyOutcome;
struct FileRulesTrustSettings;
struct TrashEmptyResult;
} // namespace vellomar::filerules

namespace vellomar::app {

class AppPreferences;
class ErrorQueue;
class QuarantineService;
class ScanningService;

// The file rules at work: the rules pass (plan, apply, quarantine, send to Review, log and
// notice), the Trash auto-empty pass, and what the duplicate conditions know from the last
// scan. The controller keeps the rules, the folders, the preview and the notices; this drives
// its passes.
//
// Threading: main thread. A rules pass runs whole on the controller's runner
// (filerules::RulePass: planning, moves, the hashing of its Review items), its quarantine moves
// on the store's worker; this only starts it and publishes what it gives back. The Trash
// removals run on the runner too.
//
// Ownership: owns the controller, which it starts with start(); stops its runner on
// destruction, before the store the moves go through.
class FileRulesService final : public QObject {
    Q_OBJECT
public:
    FileRulesService(std::unique_ptr<filerules::FileRulesController> controller, QuarantineService &quarantine,
                     ScanningService &scanning, AppPreferences &preferences, ErrorQueue &errors,
                     QObject *parent = nullptr);
    ~FileRulesService() override;
    Q_DISABLE_COPY_MOVE(FileRulesService)

    // The one rules controller of the process, never replaced; the File screen observes it.
    [[nodiscard]] filerules::FileRulesController &controller() const { return *m_controller; }
    // Starts watching and the controller's timers once the start-up load is done.
    void start();

    // One rules pass: plans the active folders into the preview, then, unless it is a dry run
    // (asked for, or forced by the trust settings) or the plan is empty, applies it, quarantines
    // and sends to Review what the rules ask, logs what changed and sets the notice. An
    // automatic pass does nothing while watching is off or another pass runs. The future ends
    // when the notice is set.
    QFuture<void> runFileRulesPass(bool dryRun, bool automatic);
    // One Trash auto-empty pass, when the trust settings turn it on.
    QFuture<void> runTrashPass();
    // What the duplicate conditions of rules know from the last library scan.
    [[nodiscard]] filerules::FileDuplicateContext makeDuplicateContext() const;

private:
    // Shows what a pass gave back, then ends it.
    void publishPass(const filerules::RulePass::Result &result, bool automatic, bool preview, Deferred<void> done);
    // The records a pass's quarantine items made; the failures of the others wait for the pass's end.
    void publishQuarantined(const QList<core::QuarantineRecord> &made, const QStringList &errors);
    // Tells the first failure of a pass; for an automatic pass or a Preview, the first not
    // told already.
    void reportPassFailures(const QStringList &errors, bool automatic, bool preview);
    void publishTrashPass(const filerules::FileRulesTrustSettings &trust, const filerules::TrashEmptyResult &result);
    // A file restored from a rule's quarantine is left alone by that rule until it changes.
    void noteRestoredFromQuarantine(const core::QuarantineRecord &record, const QString &putBackAt);

    std::unique_ptr<filerules::FileRulesController> m_controller;
    QuarantineService &m_quarantine;
    ScanningService &m_scanning;
    AppPreferences &m_preferences;
    ErrorQueue &m_errors;
    // The failures of the last pass, told already.
    QSet<QString> m_failuresTold;
    // The quarantine items' failures of the pass that runs, until it ends.
    QStringList m_quarantineFailures;
};

} // namespace vellomar::app
