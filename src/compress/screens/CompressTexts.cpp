/*
 * Turns counts, settings and progress into the wording and numbers that the compress screens show.
 * The functions keep no state and depend on their arguments alone, apart from the help topics,
 * which are built once and shared. The settings card passes a stored quality through
 * qualityPercent() first and gives the result to qualityDescription(), so the number and the
 * sentence beside it agree.
 */
#include "compress/screens/CompressTexts.h"

#include "platform/ByteCountText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vellomar::compress::screens {
namespace {

// The plural is formed by adding an "s", so the noun must be one that allows it. One gives "1
// photo", three give "3 photos", and zero would give "0 photos".
QString counted(int count, const QString &noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString queueHeadline(int rows, int64_t totalBytes)
{
    return QString::number(rows) + QStringLiteral(" queued · ") + platform::formatByteCount(totalBytes);
}

// A kind with no files is left out together with its separator: 3 photos and 1 video give "3
// photos · 1 video", 3 photos alone give "3 photos", and an empty queue gives an empty string.
QString queueBreakdown(int photos, int videos)
{
    QStringList parts;
    if (photos >= 1)
        parts.append(counted(photos, QStringLiteral("photo")));
    if (videos >= 1)
        parts.append(counted(videos, QStringLiteral("video")));
    return parts.join(QStringLiteral(" · "));
}

// With nothing to run the label is the bare verb, so a button never reads "Compress 0 files".
// Keeping just the photo counts photos, while compressing counts files, since videos can be among
// them.
QString runLabel(int runnable, PhotoTreatment treatment)
{
    const bool still = treatment == PhotoTreatment::stillOnly;
    if (runnable < 1)
        return still ? QStringLiteral("Convert") : QStringLiteral("Compress");
    return still ? QStringLiteral("Convert ") + counted(runnable, QStringLiteral("photo"))
                 : QStringLiteral("Compress ") + counted(runnable, QStringLiteral("file"));
}

int qualityPercent(double quality)
{
    // An edited preferences store may hold anything; out-of-range values are clamped to an int.
    const double percent = std::round(quality * 100);
    // Has to come before the clamp, which would let NaN through to the int conversion. Infinity
    // ends here too and gives 0.
    if (!std::isfinite(percent))
        return 0;
    // Converting a double that does not fit an int is undefined, hence the limits. They are wide
    // on purpose of showing an odd stored value as it is: 1.5 still gives 150. Rounding above
    // matters as well, since 0.29 * 100 lies just below 29 and would be cut to 28.
    return int(std::clamp(percent, -1'000'000.0, 1'000'000.0));
}

QString qualityDescription(int percent)
{
    // The limits belong to the upper group: 45 gets the middle text and 70 the last one. On the
    // slider's steps that means 30 to 40, 45 to 65, and 70 to 95.
    if (percent < 45)
        return QStringLiteral(
            "Small files, visibly softer. Fine for a record of something, not for photos you will look at closely.");
    if (percent < 70)
        return QStringLiteral("The usual choice — a large saving that is hard to see at normal viewing size.");
    return QStringLiteral("Close to the original. The saving is smaller, and so is any loss.");
}

double runFraction(const CompressionProgress &progress)
{
    // Nothing to do counts as no progress, and this also keeps the division below from dividing by
    // zero.
    if (progress.total < 1)
        return 0;
    // The file in progress adds its own share: 2 files processed and half of the third, out of 5,
    // give 0.5. The cap keeps the bar from passing its end if a fraction is still set once every
    // file has been counted.
    return std::min(1.0, (progress.processed + progress.currentFraction) / progress.total);
}

QString treatmentDescription(PhotoTreatment treatment)
{
    // Any value other than stillOnly gets the compress text, the same split by which the settings
    // card chooses its visible parts.
    return treatment == PhotoTreatment::stillOnly
        ? QStringLiteral("Keep the picture at full quality and drop everything travelling with it: the Live Photo "
                         "motion clip and the audio in it, depth and HDR extras, and any video hidden inside the file.")
        : QStringLiteral("Re-encode smaller at the quality you choose.");
}

QString formatDescription(PhotoOutputFormat format)
{
    switch (format) {
    case PhotoOutputFormat::sameAsOriginal: return QStringLiteral("A JPEG stays a JPEG, a HEIC stays a HEIC.");
    case PhotoOutputFormat::heic:
        return QStringLiteral("Smallest for the same quality. Needs macOS 10.13 / iOS 11 or later to open.");
    case PhotoOutputFormat::jpeg:
        return QStringLiteral("Largest of the three, but opens anywhere — Windows, old software, the web.");
    }
    // Reached by a value outside the enumerators, which a cast from an integer can produce; the
    // description is then empty. Without a default label, the compiler can warn when a new format
    // has no text.
    return {};
}

QString presetDescription(VideoCompressionPreset preset)
{
    switch (preset) {
    case VideoCompressionPreset::p1080:
        return QStringLiteral("Full HD. The usual choice for 4K phone video — big saving, still sharp on any screen.");
    case VideoCompressionPreset::p720:
        return QStringLiteral("Half the pixels of 1080p. Fine for clips you watch on a phone or share.");
    case VideoCompressionPreset::p480:
        return QStringLiteral("Small. Good for keeping a record of something, not for watching full screen.");
    }
    return {};
}

// The list is built on the first call and lives until the program ends, so callers may hold on to
// the reference.
const QList<ui::SectionHelpTopic> &compressHelpTopics()
{
    // Some topics quote labels from the settings card, such as “Just the photo” and “Also remove
    // location and camera details”. Renaming a control there means changing the text here too.
    static const QList<ui::SectionHelpTopic> topics = {
        {QStringLiteral("What it does"),
         QStringLiteral("Writes a smaller copy of a photo or video and puts it where the original was. Drop single "
                        "files or a whole folder — folders are searched for photos and video, everything else is "
                        "ignored.")},
        {QStringLiteral("The original is a separate decision"),
         QStringLiteral("Quarantine keeps it and lets you restore it. Trash keeps it until you empty the Trash. Keep "
                        "leaves both files, which frees nothing. Delete permanently frees the space at once and "
                        "cannot be undone. The screen says which of those you picked before you press the button.")},
        {QStringLiteral("When the space comes back"),
         QStringLiteral("Only “Delete permanently” frees space immediately. Quarantine and Trash hold the original — "
                        "and its bytes — until you empty them.")},
        {QStringLiteral("HEIC photos"),
         QStringLiteral("A recent iPhone photo carries a depth map, an HDR gain map and extra thumbnails inside the "
                        "file. Vellomar writes the photo itself and leaves those behind, which is often most of the "
                        "saving.")},
        {QStringLiteral("Live Photos"),
         QStringLiteral("The motion beside a Live Photo is a separate video file. Vellomar treats it the same way as "
                        "the still, or leave that switch off to keep it untouched.")},
        {QStringLiteral("Sending a photo, not a recording"),
         QStringLiteral("A Live Photo carries a few seconds of video — with sound. Send one and you send whatever was "
                        "being said when you took it. “Just the photo” writes the picture on its own at full quality "
                        "and removes the motion clip, its audio, and the depth and HDR extras. Turn on “Also remove "
                        "location and camera details” and the file stops saying where you were, too.")},
        {QStringLiteral("Which video counts as the motion clip"),
         QStringLiteral("Only one that agrees with the photo on Apple’s Live Photo identifier, or one named outright "
                        "as the pair (photo.heic.qt). A holiday.mov that happens to sit beside holiday.jpg is left "
                        "alone.")},
        {QStringLiteral("Nothing is replaced on trust"),
         QStringLiteral("The smaller file is written to a temporary folder, re-opened to prove it is readable, and "
                        "checked to be genuinely smaller. Only then is the original dealt with. A file that cannot be "
                        "made smaller is left exactly as it was.")},
    };
    return topics;
}

} // namespace vellomar::compress::screens
