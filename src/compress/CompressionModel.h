#pragma once

#include "compress/CompressionSettings.h"
#include "core/MediaKind.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vellomar::compress {

// One queued file: a photo or a video of at least one byte.
struct CompressionCandidate {
    QUuid id;
    QString path;     // as it was dropped or chosen, not standardised
    core::MediaKind kind = core::MediaKind::photo;
    int64_t byteSize = 0;

    [[nodiscard]] QString fileName() const;
    friend bool operator==(const CompressionCandidate &, const CompressionCandidate &) = default;
};

// Where a row stands.
struct CompressionStatus {
    enum class Kind { pending, working, finished, skipped, failed };
    Kind kind = Kind::pending;
    int64_t savedBytes = 0; // finished: never negative
    QString text;           // skipped: the reason; failed: the message

    [[nodiscard]] static CompressionStatus pending() { return {}; }
    [[nodiscard]] static CompressionStatus working() { return {Kind::working, 0, {}}; }
    [[nodiscard]] static CompressionStatus finished(int64_t saved) { return {Kind::finished, saved, {}}; }
    [[nodiscard]] static CompressionStatus skipped(const QString &reason) { return {Kind::skipped, 0, reason}; }
    [[nodiscard]] static CompressionStatus failed(const QString &message) { return {Kind::failed, 0, message}; }

    friend bool operator==(const CompressionStatus &, const CompressionStatus &) = default;
};

// One row of the queue.
struct CompressionOutcome {
    CompressionCandidate candidate;
    CompressionStatus status;
    std::optional<int64_t> newByteSize; // set when the row finishes
    bool removedMotionClip = false;

    // "Waiting", "Compressing…", "Left alone — <reason>", the failure, or
    // "<size> → <new size>[ · saved <bytes>][ · motion clip and its audio removed]".
    [[nodiscard]] QString statusText() const;
    friend bool operator==(const CompressionOutcome &, const CompressionOutcome &) = default;
};

// The state of a run.
struct CompressionProgress {
    bool isRunning = false;
    int total = 0;
    int processed = 0;
    QString currentName;
    double currentFraction = 0;
    int64_t savedBytes = 0;
    bool wasCancelled = false;

    // "<processed> of <total> · <bytes> saved so far"; empty when total is below 1.
    [[nodiscard]] QString statusText() const;
    friend bool operator==(const CompressionProgress &, const CompressionProgress &) = default;
};

// The last note of a run: "Stopped.", what was compressed and how, and what was left.
[[nodiscard]] QString summaryText(int compressed, int leftAlone, int failed, int64_t savedBytes,
                                  CompressionOriginalPolicy policy, PhotoTreatment treatment, bool cancelled);

} // namespace vellomar::compress

// A queue of a few hundred thousand rows grows by moving its memory, not row by row.
Q_DECLARE_TYPEINFO(vellomar::compress::CompressionOutcome, Q_RELOCATABLE_TYPE);
