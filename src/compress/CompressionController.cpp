#include "compress/CompressionController.h"

#include "compress/CompressionSteps.h"
#include "compress/FileNames.h"
#include "compress/StagedResultJournal.h"
#include "core/MediaKind.h"
#include "core/files/FolderAccess.h"
#include "core/files/FolderPanelPresenter.h"
#include "core/scan/FileWalker.h"
#include "core/scan/MotionCompanion.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/OwnFiles.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>
#include <variant>

namespace vellomar::compress {

namespace {

const QString kStillOnlyForPhotos = QStringLiteral("“Just the photo” only applies to photos");
const QString kCannotShrink = QStringLiteral("Vellomar can’t make this one smaller without changing it");
const QString kAlreadySmall = QStringLiteral("already as small as Vellomar can make it");

// After its first row, a search hands its rows over about this often, so they appear as they
// are found without the screen redrawing for every file.
constexpr int kBatchMs = 50;

// The main thread checks at most this many found rows against the queue in one go, so a
// batch gathered while it was busy is taken in turns with everything else it does.
constexpr qsizetype kRowsPerTurn = 500;

// A run's scratch folder lies in the private temporary folder; any other path is left alone.
void removeScratchFolder(const QString &folder)
{
    if (const std::optional<platform::OwnFile> scratch = platform::ownEntryAt(folder))
        (void)platform::removeOwnFile(*scratch);
}

} // namespace

// One list given to add() that is being searched on the worker.
void CompressionController::FoundBatch::add(CompressionOutcome row)
{
    keys.append(platform::standardizedPath(row.candidate.path));
    rows.append(std::move(row));
}

namespace {

// Turns one file met by an addition into a waiting row, or counts it as refused. A Live
// Photo's sidecar clip (it follows its still) and an empty or unreadable file are passed over
// without a word.
template <typename Batch>
void examine(const QString &file, std::optional<int64_t> size, Batch &batch)
{
    const core::MediaKind kind = core::classify(file);
    if (kind != core::MediaKind::photo && kind != core::MediaKind::video) {
        ++batch.refused;
        return;
    }
    if (core::isSidecarName(file))
        return;
    const int64_t bytes = size ? *size : core::fileByteSize(file).value_or(0);
    if (bytes < 1)
        return;
    batch.add(CompressionOutcome{CompressionCandidate{QUuid::createUuid(), file, kind, bytes},
                                 CompressionStatus::pending(), std::nullopt, false});
}

} // namespace

struct CompressionController::Adding {
    quint64 serial = 0;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    // A batch is on its way to the main thread or being taken there.
    std::shared_ptr<std::atomic<bool>> taking = std::make_shared<std::atomic<bool>>(false);
    int added = 0;
    int refused = 0;
    // Batches come in order and are taken in turns, in that order.
    QList<FoundBatch> backlog;
    bool turnPending = false;
};

struct CompressionController::Run {
    CompressionSettings settings;
    QList<CompressionCandidate> candidates;
    qsizetype next = 0;
    int compressed = 0;
    int leftAlone = 0;
    int failed = 0;
    int64_t savedBytes = 0;
    QString scratchFolder;
    // Stop: no further file starts and a running export ends at once; a placement under way
    // finishes, so its item is placed and counted.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // The engine is going away: also a copy of an original to the Trash on another disk ends
    // between chunks (the original stays whole), so destruction does not wait for it.
    std::shared_ptr<std::atomic<bool>> quit = std::make_shared<std::atomic<bool>>(false);
    // The next photo, encoded while the current file is proven and placed. It is used when its
    // turn comes; a run that stops first lets it finish and removes it with the scratch folder.
    std::optional<EncodingTurn> ahead;
    bool endsOnceAheadIsDone = false;
};

CompressionController::CompressionController(std::optional<CompressionSettings> settings, QObject *parent)
    : QObject(parent), m_settings(settings ? *settings : CompressionSettings::load()),
      m_placement(this, platform::Trash::userTrash())
{
    m_worker.setMaxThreadCount(1);
    m_proofWorker.setMaxThreadCount(1);
    m_searchWorker.setMaxThreadCount(1);
    // Results staged by a process that died before it named them are settled before any run:
    // the worker takes one task at a time, in order.
    (void)QtConcurrent::run(&m_worker, [journal = m_placement.journalPath(), gate = m_placement.removalGate()] {
        StagedResultJournal::recover(journal, *gate);
    });
}

CompressionController::~CompressionController()
{
    // A search hands its batches to this object: it ends before anything else goes.
    if (m_search)
        m_search->stop->store(true);
    m_searchWorker.waitForDone();
    if (m_run) {
        m_run->quit->store(true);
        m_run->cancel->store(true);
        m_worker.waitForDone();
        m_proofWorker.waitForDone();
        m_placement.waitForDone();
        removeScratchFolder(m_run->scratchFolder);
    }
}

// --- published ------------------------------------------------------------------------------

void CompressionController::setSettings(const CompressionSettings &settings)
{
    const bool differs = settings != m_settings;
    m_settings = settings;
    // The settings stay in effect for this session; the user must learn they will not last. The
    // write and its sync go on the preferences' worker: a control shows its change at once.
    m_settings.saveSoon(this, [this](const platform::Error &error) {
        if (m_onError)
            m_onError(QStringLiteral("Your Compress settings could not be saved: %1").arg(error.message));
    });
    if (differs) {
        Q_EMIT settingsChanged();
        Q_EMIT changed();
    }
}

void CompressionController::publishOutcomes(QList<CompressionOutcome> outcomes)
{
    if (outcomes == m_outcomes)
        return;
    m_outcomes = std::move(outcomes);
    m_tally.reset();
    Q_EMIT outcomesChanged();
    Q_EMIT changed();
}

void CompressionController::publishProgress(const CompressionProgress &progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
    Q_EMIT changed();
}

void CompressionController::publishLastSummary(const std::optional<QString> &summary)
{
    if (summary == m_lastSummary)
        return;
    m_lastSummary = summary;
    Q_EMIT lastSummaryChanged();
    Q_EMIT changed();
}

void CompressionController::updateRow(const QUuid &id, const std::function<void(CompressionOutcome &)> &change)
{
    // In place: a long queue is not copied and compared for every status a run sets.
    bool updated = false;
    for (qsizetype index = 0; index < m_outcomes.size(); ++index) {
        if (m_outcomes.at(index).candidate.id != id)
            continue;
        CompressionOutcome row = m_outcomes.at(index);
        change(row);
        if (row == m_outcomes.at(index))
            continue;
        m_outcomes[index] = std::move(row);
        updated = true;
    }
    if (updated) {
        m_tally.reset();
        Q_EMIT outcomesChanged();
        Q_EMIT changed();
    }
}

void CompressionController::setCurrentFraction(double fraction)
{
    if (!m_progress.isRunning)
        return;
    CompressionProgress progress = m_progress;
    progress.currentFraction = fraction;
    publishProgress(progress);
}

// --- queue ----------------------------------------------------------------------------------

bool CompressionController::expandFolders(const QStringList &paths, const ExpandedFileVisitor &visit)
{
    for (const QString &path : paths) {
        if (!platform::entryExists(path))
            continue;
        if (!platform::directoryExists(path)) {
            if (!visit(path, path, std::nullopt))
                return false;
            continue;
        }
        const core::FolderAccess::Session session = core::FolderAccess::beginAccess({path});
        core::FileWalker walker;
        const bool walked = walker.walk(path, [&](const core::WalkedEntry &entry) {
            return !entry.isRegularFile || visit(path, entry.path(), entry.byteSize);
        });
        if (session)
            session->end();
        if (!walked)
            return false;
    }
    return true;
}

CompressionController::FoundBatch CompressionController::findAll(const QStringList &paths)
{
    FoundBatch found;
    (void)expandFolders(paths, [&found](const QString &, const QString &file, std::optional<int64_t> size) {
        examine(file, size, found);
        return true;
    });
    return found;
}

void CompressionController::add(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const bool hasFolder = std::any_of(paths.cbegin(), paths.cend(), [](const QString &path) {
        return platform::directoryExists(path);
    });
    if (!hasFolder && !m_search) {
        core::FolderAccess::remember(paths);
        const FoundBatch found = findAll(paths);
        summarizeAdd(appendNew(found, 0, found.rows.size()), found.refused);
        return;
    }
    m_waitingAdds.append(paths);
    if (!m_search)
        startNextSearch();
}

void CompressionController::startNextSearch()
{
    if (m_waitingAdds.isEmpty()) {
        m_search.reset();
        publishAdding({});
        return;
    }
    const QStringList paths = m_waitingAdds.takeFirst();
    m_search = std::make_unique<Adding>();
    m_search->serial = ++m_searchSerial;
    publishAdding(AddingProgress{true, paths.first(), 0});
    // The worker walks and reads sizes; the rows are checked against the queue and appended
    // here, so removing or clearing rows meanwhile needs no lock. A batch of a search that was
    // stopped finds another serial and is dropped. This object outlives the worker (its
    // destructor stops the search and waits), and batches still queued when it goes go with it.
    (void)QtConcurrent::run(&m_searchWorker, [this, paths, serial = m_search->serial, stop = m_search->stop,
                                              taking = m_search->taking] {
        const auto hand = [this, serial, taking](FoundBatch batch, bool last) {
            taking->store(true);
            QMetaObject::invokeMethod(
                this,
                [this, serial, batch = std::move(batch), last]() mutable { takeFound(serial, std::move(batch), last); },
                Qt::QueuedConnection);
        };
        core::FolderAccess::remember(paths);
        FoundBatch batch;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        bool handedAny = false;
        (void)expandFolders(paths, [&](const QString &searched, const QString &file, std::optional<int64_t> size) {
            if (stop->load())
                return false;
            batch.searched = searched;
            examine(file, size, batch);
            // The first row goes at once; the rest gather for a while, and while the main
            // thread still takes the last batch, so batches never queue up behind each other.
            if (!batch.rows.isEmpty() && (!handedAny || sinceBatch.elapsed() >= kBatchMs) && !taking->load()) {
                handedAny = true;
                FoundBatch full = std::exchange(batch, FoundBatch{});
                batch.searched = searched;
                hand(std::move(full), false);
                sinceBatch.restart();
            }
            return true;
        });
        hand(std::move(batch), true);
    });
}

void CompressionController::takeFound(quint64 search, FoundBatch batch, bool last)
{
    if (!m_search || m_search->serial != search)
        return;
    batch.last = last;
    m_search->backlog.append(std::move(batch));
    if (!m_search->turnPending)
        takeTurn(search);
}

void CompressionController::takeTurn(quint64 search)
{
    if (!m_search || m_search->serial != search)
        return;
    m_search->turnPending = false;
    FoundBatch &batch = m_search->backlog.first();
    const qsizetype to = std::min(batch.rows.size(), batch.taken + kRowsPerTurn);
    m_search->added += appendNew(batch, batch.taken, to);
    batch.taken = to;
    if (batch.taken == batch.rows.size()) {
        const FoundBatch done = m_search->backlog.takeFirst();
        m_search->refused += done.refused;
        if (done.last) {
            summarizeAdd(m_search->added, m_search->refused);
            startNextSearch();
            return;
        }
        if (m_search->backlog.isEmpty()) {
            m_search->taking->store(false);
            publishAdding(AddingProgress{true, done.searched.isEmpty() ? m_adding.searched : done.searched,
                                         m_search->added});
            return;
        }
    }
    // The rest after whatever else waits (a paint, the user's input), at the next turn.
    m_search->turnPending = true;
    QTimer::singleShot(1, this, [this, search] { takeTurn(search); });
}

int CompressionController::appendNew(const FoundBatch &batch, qsizetype from, qsizetype to)
{
    // Appended, not compared: a long queue grows by a batch at a time.
    const qsizetype before = m_outcomes.size();
    for (qsizetype index = from; index < to; ++index) {
        const QString &standardized = batch.keys.at(index);
        if (m_queuedPaths.contains(standardized))
            continue;
        m_queuedPaths.insert(standardized);
        m_outcomes.append(batch.rows.at(index));
        if (m_tally)
            m_tally->count(m_outcomes.last());
    }
    const int added = int(m_outcomes.size() - before);
    if (added > 0) {
        Q_EMIT outcomesChanged();
        Q_EMIT changed();
    }
    return added;
}

void CompressionController::summarizeAdd(int added, int refused)
{
    if (added > 0)
        publishLastSummary(std::nullopt);
    else if (refused == 0)
        publishLastSummary(QStringLiteral("Nothing added — those files are already in the list."));
    else
        publishLastSummary(
            QStringLiteral("Nothing added — Vellomar compresses photos and video, and those files are neither."));
}

void CompressionController::stopAdding()
{
    if (!m_search)
        return;
    m_search->stop->store(true);
    m_search.reset();
    m_waitingAdds.clear();
    publishAdding({});
    publishLastSummary(std::nullopt);
}

void CompressionController::publishAdding(const AddingProgress &adding)
{
    if (adding == m_adding)
        return;
    m_adding = adding;
    Q_EMIT addingChanged();
    Q_EMIT changed();
}

void CompressionController::rememberQueuedPaths()
{
    m_queuedPaths.clear();
    for (const CompressionOutcome &outcome : std::as_const(m_outcomes))
        m_queuedPaths.insert(platform::standardizedPath(outcome.candidate.path));
}

void CompressionController::chooseFiles()
{
    core::FolderPanelPresenter *presenter = core::folderPanelPresenter();
    if (presenter == nullptr)
        return;
    core::FolderPanelRequest request;
    request.prompt = QStringLiteral("Add");
    request.message = QStringLiteral("Choose photos, videos, or a folder to compress");
    request.allowsMultipleSelection = true;
    const QStringList chosen = presenter->chooseFilesAndFolders(request);
    if (!chosen.isEmpty())
        add(chosen);
}

void CompressionController::remove(const QUuid &candidateID)
{
    if (m_progress.isRunning)
        return;
    QList<CompressionOutcome> outcomes = m_outcomes;
    outcomes.removeIf([&candidateID](const CompressionOutcome &outcome) { return outcome.candidate.id == candidateID; });
    publishOutcomes(std::move(outcomes));
    rememberQueuedPaths();
}

void CompressionController::clear()
{
    if (m_progress.isRunning)
        return;
    stopAdding();
    publishOutcomes({});
    m_queuedPaths.clear();
    publishLastSummary(std::nullopt);
}

void CompressionController::Tally::count(const CompressionOutcome &outcome)
{
    bytes += outcome.candidate.byteSize;
    photos += outcome.candidate.kind == core::MediaKind::photo ? 1 : 0;
    videos += outcome.candidate.kind == core::MediaKind::video ? 1 : 0;
    runnable += outcome.status.kind == CompressionStatus::Kind::pending
            || outcome.status.kind == CompressionStatus::Kind::failed
        ? 1
        : 0;
}

const CompressionController::Tally &CompressionController::tally() const
{
    if (!m_tally) {
        Tally tally;
        for (const CompressionOutcome &outcome : m_outcomes)
            tally.count(outcome);
        m_tally = tally;
    }
    return *m_tally;
}

int64_t CompressionController::totalBytes() const
{
    return tally().bytes;
}

int CompressionController::photoCount() const
{
    return tally().photos;
}

int CompressionController::videoCount() const
{
    return tally().videos;
}

int CompressionController::runnableCount() const
{
    return tally().runnable;
}

// --- run ------------------------------------------------------------------------------------

void CompressionController::run()
{
    if (m_progress.isRunning || runnableCount() == 0)
        return;
    auto run = std::make_unique<Run>();
    run->settings = m_settings;
    for (const CompressionOutcome &outcome : std::as_const(m_outcomes))
        if (outcome.status.kind == CompressionStatus::Kind::pending
            || outcome.status.kind == CompressionStatus::Kind::failed)
            run->candidates.append(outcome.candidate);
    run->scratchFolder = joinPath(platform::privateTempDirectory(),
                                  QStringLiteral("Vellomar-compress-")
                                      + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    m_run = std::move(run);
    m_placement.startRun([quit = m_run->quit] { return quit->load(); });

    CompressionProgress progress;
    progress.isRunning = true;
    progress.total = static_cast<int>(m_run->candidates.size());
    progress.currentName = m_run->candidates.first().fileName();
    publishProgress(progress);
    publishLastSummary(std::nullopt);
    QTimer::singleShot(0, this, [this] { runNext(); });
}

void CompressionController::cancel()
{
    if (m_run)
        m_run->cancel->store(true);
}

void CompressionController::runNext()
{
    Run &run = *m_run;
    while (run.next < run.candidates.size()) {
        if (run.cancel->load())
            break;
        const CompressionCandidate candidate = run.candidates.at(run.next);
        if (run.settings.photoTreatment == PhotoTreatment::stillOnly && candidate.kind != core::MediaKind::photo) {
            updateRow(candidate.id, [](CompressionOutcome &row) { row.status = CompressionStatus::skipped(kStillOnlyForPhotos); });
            ++run.leftAlone;
            ++run.next;
            CompressionProgress progress = m_progress;
            ++progress.processed;
            publishProgress(progress);
            continue;
        }
        updateRow(candidate.id, [](CompressionOutcome &row) { row.status = CompressionStatus::working(); });
        CompressionProgress progress = m_progress;
        progress.currentName = candidate.fileName();
        progress.currentFraction = 0;
        publishProgress(progress);
        compressOne(candidate);
        return;
    }
    finishRun();
}

CompressionController::EncodingTurn CompressionController::startEncoding(const CompressionCandidate &candidate,
                                                                        bool reportsProgress)
{
    const core::FolderAccess::Session session = core::FolderAccess::beginAccess({candidate.path});
    const CompressionSettings settings = m_run->settings;
    // Each file its own scratch folder: a file being proven and the next one being encoded
    // may carry the same name.
    const QString folder = joinPath(m_run->scratchFolder, candidate.id.toString(QUuid::WithoutBraces));
    const std::shared_ptr<std::atomic<bool>> cancel = m_run->cancel;
    // Progress crosses to the main thread as queued calls; this object outlives the worker
    // (its destructor waits), and calls still queued when it goes are dropped with it. A file
    // encoded ahead of its turn shows no progress: the one before it is still the current one.
    std::function<void(double)> reportFraction = [](double) {};
    if (reportsProgress)
        reportFraction = [this](double fraction) {
            QMetaObject::invokeMethod(this, [this, fraction] { setCurrentFraction(fraction); }, Qt::QueuedConnection);
        };
    QFuture<std::variant<EncodedFile, FileFailure>> encoding =
        QtConcurrent::run(&m_worker, [candidate, settings, folder, cancel, reportFraction] {
            return encodeCandidate(candidate, settings, folder, *cancel, reportFraction);
        });
    return EncodingTurn{candidate.id, std::move(encoding), session};
}

void CompressionController::encodeNextPhotoAhead()
{
    Run &run = *m_run;
    if (run.ahead || run.cancel->load())
        return;
    for (qsizetype index = run.next + 1; index < run.candidates.size(); ++index) {
        const CompressionCandidate &candidate = run.candidates.at(index);
        if (candidate.kind == core::MediaKind::photo) {
            run.ahead = startEncoding(candidate, false);
            return;
        }
        // A video waits for its turn: it shows its progress and stops at once on Stop.
        if (run.settings.photoTreatment != PhotoTreatment::stillOnly)
            return;
    }
}

void CompressionController::compressOne(const CompressionCandidate &candidate)
{
    Run &run = *m_run;
    EncodingTurn turn;
    if (run.ahead && run.ahead->candidateID == candidate.id) {
        turn = std::move(*run.ahead);
        run.ahead.reset();
    } else {
        turn = startEncoding(candidate, true);
    }
    const core::FolderAccess::Session session = turn.session;
    const auto endSession = [session] {
        if (session)
            session->end();
    };
    turn.encoding.then(this, [this, candidate, endSession](std::variant<EncodedFile, FileFailure> encoded) {
        // The encoder is free: the next photo is encoded while this file is proven and placed.
        encodeNextPhotoAhead();
        if (const auto *failure = std::get_if<FileFailure>(&encoded)) {
            endSession();
            finishFile(candidate, *failure, 0);
            return;
        }
        // A photo encoded ahead reported nothing while it was not yet the current file.
        setCurrentFraction(1.0);
        QtConcurrent::run(&m_proofWorker,
                          [candidate, settings = m_run->settings, file = std::get<EncodedFile>(encoded)] {
                              return proveEncoded(candidate, settings, file);
                          })
            .then(this, [this, candidate, endSession](std::variant<ProvenFile, FileFailure> proven) {
                if (const auto *failure = std::get_if<FileFailure>(&proven)) {
                    endSession();
                    finishFile(candidate, *failure, 0);
                    return;
                }
                placeProven(candidate, std::get<ProvenFile>(proven), endSession);
            });
    });
}

void CompressionController::placeProven(const CompressionCandidate &candidate, const ProvenFile &proven,
                                        const std::function<void()> &endSession)
{
    const int64_t newSize = proven.newSize;
    const int64_t originalSize = proven.originalSize;
    m_placement.place(proven.newPath, candidate, m_run->settings, proven.seen,
                      [this, candidate, originalSize, newSize, endSession](const ResultPlacement::Outcome &placed) {
                          endSession();
                          if (const auto *failure = std::get_if<FileFailure>(&placed)) {
                              finishFile(candidate, *failure, 0);
                              return;
                          }
                          const bool removedClip = std::get<ResultPlacement::Placed>(placed).removedMotionClip;
                          const int64_t saved = std::max<int64_t>(0, originalSize - newSize);
                          updateRow(candidate.id, [&](CompressionOutcome &row) {
                              row.candidate.byteSize = originalSize;
                              row.newByteSize = newSize;
                              row.status = CompressionStatus::finished(saved);
                              row.removedMotionClip = removedClip;
                          });
                          finishFile(candidate, std::nullopt, saved);
                      });
}

void CompressionController::finishFile(const CompressionCandidate &candidate, const std::optional<FileFailure> &failure,
                                       int64_t savedBytes)
{
    Run &run = *m_run;
    if (failure && std::holds_alternative<Cancelled>(*failure)) {
        updateRow(candidate.id, [](CompressionOutcome &row) { row.status = CompressionStatus::pending(); });
        finishRun();
        return;
    }
    if (!failure) {
        ++run.compressed;
        run.savedBytes += savedBytes;
    } else {
        CompressionStatus status;
        const auto *error = std::get_if<CompressionError>(&*failure);
        const auto kind = error ? std::optional(error->kind) : std::nullopt;
        if (kind == CompressionError::Kind::alreadyThatSmall)
            status = CompressionStatus::skipped(error->description());
        else if (kind == CompressionError::Kind::unsupported)
            status = CompressionStatus::skipped(kCannotShrink);
        else if (kind == CompressionError::Kind::notSmaller)
            status = CompressionStatus::skipped(kAlreadySmall);
        else
            status = CompressionStatus::failed(failureMessage(*failure));
        (status.kind == CompressionStatus::Kind::skipped ? run.leftAlone : run.failed) += 1;
        updateRow(candidate.id, [&status](CompressionOutcome &row) { row.status = status; });
    }
    ++run.next;
    CompressionProgress progress = m_progress;
    ++progress.processed;
    progress.currentFraction = 0;
    progress.savedBytes = run.savedBytes;
    publishProgress(progress);
    runNext();
}

void CompressionController::finishRun()
{
    // A photo being encoded ahead writes into the scratch folder: the run ends once it is done.
    if (m_run->ahead && !m_run->ahead->encoding.isFinished()) {
        if (!m_run->endsOnceAheadIsDone) {
            m_run->endsOnceAheadIsDone = true;
            m_run->ahead->encoding.then(this, [this](const std::variant<EncodedFile, FileFailure> &) { finishRun(); });
        }
        return;
    }
    if (m_run->ahead && m_run->ahead->session)
        m_run->ahead->session->end();
    const std::unique_ptr<Run> run = std::move(m_run);
    m_placement.endRun();
    const bool cancelled = run->cancel->load();
    CompressionProgress ended = m_progress;
    ended.isRunning = false;
    ended.wasCancelled = cancelled;
    publishProgress(ended);
    publishLastSummary(summaryText(run->compressed, run->leftAlone, run->failed, run->savedBytes,
                                   run->settings.originalPolicy, run->settings.photoTreatment, cancelled));
    publishProgress(CompressionProgress{});
    // On the encoder's worker, which is idle now: on a busy disk the removal takes long, and the
    // window never waits for it. It runs before any encode of a next run, whose scratch folder
    // has a name of its own; the worker is never cleared, and its end waits for it.
    QtConcurrent::run(&m_worker, [folder = run->scratchFolder] { removeScratchFolder(folder); }).then(this, [this] {
        Q_EMIT runFinished();
    });
}

} // namespace vellomar::compress
