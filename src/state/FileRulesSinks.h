#pragma once

#include "core/MediaItem.h"
#include "filerules/RulePassSinks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vellomar::core {
class QuarantineStore;
struct QuarantineRecord;
} // namespace vellomar::core

// What a rules pass hands the application, filled in by the state: the quarantine items go to
// the Quarantine store, the Review items become Review groups. Both run on the rules' worker
// with what the main thread knew when the pass began (the library, the Review groups), and
// hand what the main thread must publish to a function that posts it there.
namespace vellomar::app {

class RuleQuarantineSink final : public filerules::QuarantineSink {
public:
    // Called on the rules' worker with the records made and the failures, in order.
    using Publish = std::function<void(const QList<core::QuarantineRecord> &made, const QStringList &errors)>;

    RuleQuarantineSink(core::QuarantineStore &store, QList<core::MediaItem> library, QString home, Publish publish);

    // One store step for all the items on the store's worker (one manifest write), each with
    // its own record and outcome, so a failure leaves the others recorded; waits for it. A
    // duplicate goes only while the copy it duplicates is still there as the scan saw it.
    // Quitting stops it between items and in a copy.
    [[nodiscard]] Taken quarantine(const QList<filerules::FileRulePlanItem> &items,
                                 const platform::StopTest &stop) override;
    // The store's folder when the sink was made.
    [[nodiscard]] QString destinationFolder() const override;

private:
    core::QuarantineStore &m_store;
    QString m_folder;
    QList<core::MediaItem> m_library;
    QString m_home;
    Publish m_publish;
};

class RuleReviewSink final : public filerules::ReviewSink {
public:
    using Add = std::function<void(const core::DuplicateGroup &group)>;

    RuleReviewSink(QList<core::MediaItem> library, const QList<core::DuplicateGroup> &reviewGroups, Add add);

    // Hashes the file (and decodes a photo) on the calling thread.
    [[nodiscard]] bool sendToReview(const filerules::FileRulePlanItem &item) override;

private:
    // The library item at the standardized `path`; the library is indexed at the first ask.
    [[nodiscard]] std::optional<core::MediaItem> libraryItem(const QString &path);

    QList<core::MediaItem> m_library;
    std::optional<QHash<QString, qsizetype>> m_libraryByPath;
    // The standardized paths of every file in Review, those this sink added included.
    QSet<QString> m_inReview;
    Add m_add;
};

} // namespace vellomar::app
