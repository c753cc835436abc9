#pragma once

#include "compress/CompressionModel.h"
#include "compress/CompressionSteps.h"
#include "compress/ResultPlacement.h"
#include "core/files/FolderAccess.h"
#include "platform/Trash.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vellomar::compress {

// Where an addition that searches folders stands: shown on the Compress screen while it goes.
struct AddingProgress {
    bool isAdding = false;
    QString searched; // the dropped or chosen path being searched
    int added = 0;    // rows this addition has made so far
    friend bool operator==(const AddingProgress &, const AddingProgress &) = default;
};

// The Compress engine: the settings, the queue of photos and videos, and the run that writes
// a smaller, proven copy of each and puts it in its original's place (ResultPlacement).
//
// Threading: used on the main thread only; every published property changes there and its
// …Changed signal fires, followed by changed(). Encoding and export run on the engine's own
// worker, one file at a time; the proof and dates of a new file on a second worker, while
// the next photo is encoded; placement and disposal of originals on the placement's own
// worker. Files are proven and placed in their order, and each outcome comes back to the
// main thread.
//
// Ownership: AppState owns the one engine of the process and installs the two closures.
// Destruction cancels a run (breaking off a copy of an original to the Trash on another disk,
// which leaves the original whole), waits for both workers and removes the run's scratch folder.
//
// Failures of a file become that file's row status; nothing is reported through onError.
// A cancelled run is not a failure: its rows return to "Waiting" and its summary begins
// "Stopped.".
class CompressionController final : public QObject {
    Q_OBJECT

public:
    using QuarantineOriginal = ResultPlacement::QuarantineOriginal;
    using ErrorHandler = std::function<void(const QString &message)>;

    // Without settings, the stored "compressionSettings" (or the defaults) are used.
    explicit CompressionController(std::optional<CompressionSettings> settings = std::nullopt,
                                   QObject *parent = nullptr);
    ~CompressionController() override;
    Q_DISABLE_COPY_MOVE(CompressionController)

    // --- published --------------------------------------------------------------------
    [[nodiscard]] const CompressionSettings &settings() const { return m_settings; }
    // Stores every change at once; a running run keeps the settings it started with.
    void setSettings(const CompressionSettings &settings);
    [[nodiscard]] const QList<CompressionOutcome> &outcomes() const { return m_outcomes; }
    [[nodiscard]] const CompressionProgress &progress() const { return m_progress; }
    [[nodiscard]] const std::optional<QString> &lastSummary() const { return m_lastSummary; }

    // --- closures installed by AppState -----------------------------------------------
    void setQuarantineOriginal(QuarantineOriginal closure) { m_placement.setQuarantineOriginal(std::move(closure)); }
    void setOnError(ErrorHandler handler) { m_onError = std::move(handler); }
    [[nodiscard]] const ErrorHandler &onError() const { return m_onError; }
    // The Trash that originals go to (the user's by default).
    void setTrash(platform::Trash trash) { m_placement.setTrash(std::move(trash)); }
    // The gate every disposal of an original goes through, and where a run's outputs are
    // protected while it goes (the engine makes its own until one is given).
    void setRemovalGate(std::shared_ptr<core::RemovalGate> gate) { m_placement.setRemovalGate(std::move(gate)); }
    [[nodiscard]] const std::shared_ptr<core::RemovalGate> &removalGate() const { return m_placement.removalGate(); }

    // --- queue ------------------------------------------------------------------------
    // Queues every new photo and video among the files and (recursively) folders given and
    // says in lastSummary why nothing was added, if so. Allowed while a run goes.
    // Files alone are queued at once. A list with a folder is searched on the engine's own
    // worker, and so is every list given while a search goes (they wait their turn, so rows
    // keep the order of adding): rows appear in batches as they are found, and lastSummary is
    // set when the list is done.
    void add(const QStringList &paths);
    // While folders are being searched: which, and how many rows this list has made so far.
    [[nodiscard]] const AddingProgress &adding() const { return m_adding; }
    [[nodiscard]] bool isAdding() const { return m_adding.isAdding; }
    // Stops the search and drops the lists waiting behind it; the rows already made stay, and
    // lastSummary is cleared (the user asked for the stop, there is nothing to explain).
    void stopAdding();
    // Asks for files and folders (button "Add") through the installed panel presenter and
    // adds what was chosen; a cancelled panel changes nothing.
    void chooseFiles();
    // Both do nothing while a run goes. Clear also stops a search, so no row comes after it.
    void remove(const QUuid &candidateID);
    void clear();

    [[nodiscard]] int64_t totalBytes() const;
    [[nodiscard]] int photoCount() const;
    [[nodiscard]] int videoCount() const;
    // Rows that a run takes: waiting or failed.
    [[nodiscard]] int runnableCount() const;

    // Visits the files a list of dropped or chosen paths stands for, in order: files as given
    // (with no size), folders walked (hidden entries and symbolic links skipped; each file with
    // the size the walk read), missing paths dropped. Each folder is walked inside a folder
    // access session. Stops, returning false, when `visit` returns false. Any thread.
    using ExpandedFileVisitor = std::function<bool(const QString &folder, const QString &file, std::optional<int64_t> size)>;
    static bool expandFolders(const QStringList &paths, const ExpandedFileVisitor &visit);

    // --- run --------------------------------------------------------------------------
    // Starts a run over the waiting and failed rows, unless one goes or none waits.
    void run();
    // The Stop button: the run stops before its next file, and a running video export stops
    // at once. A photo being encoded and a placement under way (a move of the original to the
    // Trash on another disk included) are finished first, so their item is placed and counted.
    // A photo already encoded ahead of its turn is set aside unplaced, and its row waits.
    void cancel();

Q_SIGNALS:
    void settingsChanged();
    void outcomesChanged();
    void progressChanged();
    void lastSummaryChanged();
    void addingChanged();
    // After any published property changed.
    void changed();
    // A run ended (its summary and the reset progress were published at once) and its scratch
    // folder, removed on the worker, is gone.
    void runFinished();

private:
    struct Run;
    // One file's encode on the worker, with the access to its folder held until it is placed.
    struct EncodingTurn {
        QUuid candidateID;
        QFuture<std::variant<EncodedFile, FileFailure>> encoding;
        core::FolderAccess::Session session;
    };

    // What a search found since its last batch: rows not yet checked against the queue, with
    // their standardised paths, and how many files were neither photo nor video.
    struct FoundBatch {
        QString searched;
        QList<CompressionOutcome> rows;
        QStringList keys;
        qsizetype taken = 0; // rows already handed to the queue
        int refused = 0;
        bool last = false;   // the search's final batch
        void add(CompressionOutcome row);
    };
    struct Adding;
    [[nodiscard]] static FoundBatch findAll(const QStringList &paths);
    void startNextSearch();
    void takeFound(quint64 search, FoundBatch batch, bool last);
    void takeTurn(quint64 search);
    [[nodiscard]] int appendNew(const FoundBatch &batch, qsizetype from, qsizetype to);
    void summarizeAdd(int added, int refused);
    void publishAdding(const AddingProgress &adding);
    void rememberQueuedPaths();

    // The counts the screen shows, kept between changes: a queue that grows by a batch adds
    // the batch, any other change counts again when next asked.
    struct Tally {
        int64_t bytes = 0;
        int photos = 0;
        int videos = 0;
        int runnable = 0;
        void count(const CompressionOutcome &outcome);
    };
    [[nodiscard]] const Tally &tally() const;

    void publishOutcomes(QList<CompressionOutcome> outcomes);
    void publishProgress(const CompressionProgress &progress);
    void publishLastSummary(const std::optional<QString> &summary);
    void updateRow(const QUuid &id, const std::function<void(CompressionOutcome &)> &change);
    void setCurrentFraction(double fraction);

    void runNext();
    [[nodiscard]] EncodingTurn startEncoding(const CompressionCandidate &candidate, bool reportsProgress);
    void encodeNextPhotoAhead();
    void compressOne(const CompressionCandidate &candidate);
    void placeProven(const CompressionCandidate &candidate, const ProvenFile &proven,
                     const std::function<void()> &endSession);
    void finishFile(const CompressionCandidate &candidate, const std::optional<FileFailure> &failure,
                    int64_t savedBytes);
    void finishRun();

    CompressionSettings m_settings;
    QList<CompressionOutcome> m_outcomes;
    CompressionProgress m_progress;
    std::optional<QString> m_lastSummary;
    AddingProgress m_adding;
    ErrorHandler m_onError;
    // The standardised paths of the queued files, so a new one is checked without a pass
    // over the queue.
    QSet<QString> m_queuedPaths;
    mutable std::optional<Tally> m_tally;
    // Lists waiting behind the search under way, and that search.
    QList<QStringList> m_waitingAdds;
    std::unique_ptr<Adding> m_search;
    quint64 m_searchSerial = 0;
    ResultPlacement m_placement;

    std::unique_ptr<Run> m_run;
    // Width 1: files are encoded strictly one after another; each encoder already uses
    // every core. The proof of one file (a whole decode, on one core) runs on its own worker
    // beside the next photo's encode, so at most two new files wait in the scratch folder.
    QThreadPool m_worker;
    QThreadPool m_proofWorker;
    // Searches dropped folders, one list at a time, in the order they were given.
    QThreadPool m_searchWorker;
};

} // namespace vellomar::compress
