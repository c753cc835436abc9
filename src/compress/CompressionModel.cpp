/*
 * Puts the state of the queue and of a run into words. Nothing here changes that state: each text
 * is built afresh from the struct's fields or the arguments, with byte counts worded by
 * platform::formatByteCount. Rows and progress word themselves, while summaryText joins whole
 * sentences about a run and takes what it says of the originals from runPolicyPhrase.
 */
#include "compress/CompressionModel.h"

#include "platform/ByteCountText.h"

#include <QStringList>

namespace vellomar::compress {
namespace {

// Gives the end of a summary sentence without its full stop, which summaryText adds. The two sets
// of phrases follow different subjects: for stills the originals ("originals moved to the Trash"),
// otherwise the saved bytes ("… freed when you empty the Trash"). A phrase moved from one set to
// the other would not read right.
QString runPolicyPhrase(CompressionOriginalPolicy policy, PhotoTreatment treatment)
{
    if (treatment == PhotoTreatment::stillOnly) {
        switch (policy) {
        case CompressionOriginalPolicy::quarantine: return QStringLiteral("moved to Quarantine");
        case CompressionOriginalPolicy::keep: return QStringLiteral("left where they were");
        case CompressionOriginalPolicy::trash: return QStringLiteral("moved to the Trash");
        case CompressionOriginalPolicy::deletePermanently: return QStringLiteral("deleted");
        }
        return {};
    }
    switch (policy) {
    case CompressionOriginalPolicy::quarantine: return QStringLiteral("freed when you empty Quarantine");
    case CompressionOriginalPolicy::keep: return QStringLiteral("not freed — originals kept");
    case CompressionOriginalPolicy::trash: return QStringLiteral("freed when you empty the Trash");
    case CompressionOriginalPolicy::deletePermanently: return QStringLiteral("freed");
    }
    return {};
}

} // namespace

QString CompressionCandidate::fileName() const
{
    // Without a slash lastIndexOf gives -1, so the whole path is returned. For "/a/b.jpg" it gives
    // 2, and the text from 3 on is "b.jpg".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString CompressionOutcome::statusText() const
{
    switch (status.kind) {
    case CompressionStatus::Kind::pending: return QStringLiteral("Waiting");
    case CompressionStatus::Kind::working: return QStringLiteral("Compressing…");
    case CompressionStatus::Kind::skipped: return QStringLiteral("Left alone — ") + status.text;
    case CompressionStatus::Kind::failed: return status.text;
    // A finished row leaves the switch because its text is assembled from several parts below.
    case CompressionStatus::Kind::finished: break;
    }
    QString text = platform::formatByteCount(candidate.byteSize) + QStringLiteral(" → ")
        + (newByteSize ? platform::formatByteCount(*newByteSize) : QStringLiteral("—"));
    // A saving of 0 bytes is left out, so such a row shows just its two sizes.
    if (status.savedBytes >= 1)
        text += QStringLiteral(" · saved ") + platform::formatByteCount(status.savedBytes);
    if (removedMotionClip)
        text += QStringLiteral(" · motion clip and its audio removed");
    return text;
}

QString CompressionProgress::statusText() const
{
    if (total < 1)
        return {};
    return QStringLiteral("%1 of %2 · %3 saved so far")
        .arg(processed)
        .arg(total)
        .arg(platform::formatByteCount(savedBytes));
}

QString summaryText(int compressed, int leftAlone, int failed, int64_t savedBytes, CompressionOriginalPolicy policy,
                    PhotoTreatment treatment, bool cancelled)
{
    QStringList pieces;
    if (cancelled)
        pieces << QStringLiteral("Stopped.");
    if (compressed > 0 && treatment == PhotoTreatment::stillOnly) {
        pieces << QStringLiteral("%1 %2 written as stills, motion and extras removed · originals %3.")
                      .arg(compressed)
                      .arg(compressed == 1 ? QStringLiteral("photo") : QStringLiteral("photos"))
                      .arg(runPolicyPhrase(policy, treatment));
    } else if (compressed > 0) {
        // Three files compressed under the trash policy with one left alone give "3 files
        // compressed · <bytes> freed when you empty the Trash. 1 left alone."
        pieces << QStringLiteral("%1 %2 compressed · %3 %4.")
                      .arg(compressed)
                      .arg(compressed == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                      .arg(platform::formatByteCount(savedBytes), runPolicyPhrase(policy, treatment));
    } else {
        pieces << (treatment == PhotoTreatment::stillOnly ? QStringLiteral("Nothing was converted.")
                                                          : QStringLiteral("Nothing was compressed."));
    }
    if (leftAlone > 0)
        pieces << QStringLiteral("%1 left alone.").arg(leftAlone);
    if (failed > 0)
        pieces << QStringLiteral("%1 failed.").arg(failed);
    return pieces.join(QLatin1Char(' '));
}

} // namespace vellomar::compress
