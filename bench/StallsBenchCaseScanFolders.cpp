// "Scan Folders…" right after a scan of 1,800 photos came back: the folder panel opens in the
// folder just scanned and a path is typed into it, a key every 80 ms, as a person types.
#include "StallsBenchCases.h"
#include "StallsBenchFlow.h"

#include "core/files/FolderChoosers.h"
#include "core/files/QFileDialogFolderPanelPresenter.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace vellomar::bench::stalls {
namespace {

using namespace flow;

// `count` small photos, each its own picture, in `folder`; false on failure.
bool writePhotos(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int index = 0; index < count; ++index) {
        QImage photo(160, 120, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(index % 360, 128 + index % 128, 96 + (index / 360) * 24));
        if (!photo.save(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(index, 4, 10, QLatin1Char('0')), "JPEG", 80))
            return false;
    }
    return true;
}

// Types `text` into `edit` as key presses and releases, one character every `everyMs`; then
// calls `done`.
void typeInto(QLineEdit *edit, const QString &text, int everyMs, std::function<void()> done)
{
    auto *typist = new QTimer(edit);
    auto typed = std::make_shared<qsizetype>(0);
    QObject::connect(typist, &QTimer::timeout, edit, [edit, typist, text, typed, done] {
        if (*typed == text.size()) {
            typist->deleteLater();
            done();
            return;
        }
        const QString character = text.mid(*typed, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
        ++*typed;
    });
    typist->start(everyMs);
}

} // namespace

CaseOutcome scanFoldersAfterAScan(CaseContext &context)
{
    constexpr int kPhotos = 1800;
    constexpr int kKeyEveryMs = 80;
    const QString pictures = context.home + QStringLiteral("/Pictures");
    const QString camera = pictures + QStringLiteral("/Camera");
    if (!writePhotos(camera, kPhotos))
        return failed(QStringLiteral("could not write the photos"));
    for (const char *trip : {"Italy 2023", "Iceland 2024", "Japan 2025"})
        QDir().mkpath(pictures + QStringLiteral("/Trips/") + QLatin1String(trip));
    auto state = startState();
    if (!state)
        return failed(QStringLiteral("the state never loaded"));
    Window window(*state);
    // The panel over the window, as the application installs it; it opens where the last scan
    // was chosen, as after choosing the Camera folder in it.
    core::QFileDialogFolderPanelPresenter panels(&window.content);
    core::setFolderPanelPresenter(&panels);
    (void)core::recordRecentScanFolders({camera});

    Measurement measurement(context.application);
    QFuture<void> scan = state->startScan({camera});
    const bool scanned = serveUntil([&scan] { return scan.isStarted() && scan.isFinished(); }, kLongWaitMs);
    const double scanEndStallMs = measurement.stallSoFarMs();
    const QString scanEndGap = measurement.worstGapSoFar();
    const qsizetype listed = state->library().size();

    // The panel runs its own event loop: it is driven from timers started before it opens.
    const QString typed = pictures + QStringLiteral("/Trips/Italy 2023");
    QString panelPath;
    bool typedAll = false;
    QTimer waitForPanel;
    QObject::connect(&waitForPanel, &QTimer::timeout, &window.content, [&] {
        QPointer<QFileDialog> panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible())
            return;
        waitForPanel.stop();
        panelPath = panel->directory().path();
        auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            panel->reject();
            return;
        }
        edit->setFocus();
        typeInto(edit, typed, kKeyEveryMs, [&typedAll, panel] {
            typedAll = true;
            // A moment to read what the panel shows before cancelling it.
            QTimer::singleShot(1000, panel, [panel] { panel->reject(); });
        });
    });
    waitForPanel.start(5);
    bool panelClosed = false;
    serveUntil([&] {
        state->chooseFoldersAndScan();
        panelClosed = true;
    }, [&panelClosed] { return panelClosed; }, kLongWaitMs);
    CaseOutcome outcome = measurement.finish(scanned && typedAll && listed > 0);
    core::setFolderPanelPresenter(nullptr);
    outcome.detail = QStringLiteral("%1 photos listed; at the scan's end: stall %2 ms, worst gap's %3; panel opened in %4, "
                                    "“%5” typed a key every %6 ms")
                         .arg(listed)
                         .arg(scanEndStallMs, 0, 'f', 1)
                         .arg(scanEndGap)
                         .arg(QDir(panelPath).dirName())
                         .arg(typed.mid(context.home.size() + 1))
                         .arg(kKeyEveryMs);
    return outcome;
}

} // namespace vellomar::bench::stalls
