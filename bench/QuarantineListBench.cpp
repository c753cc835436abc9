// Measures how the Quarantine screen copes with a large Quarantine.
//
//   vellomar_bench_quarantine_list [N]   builds a manifest of N records (default 100,000) in a
//                                        private folder and prints how long the screen takes to
//                                        open and show, to search, to sort by name and to
//                                        select everything
#include "automation/AutomatedLaunch.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "quarantine/QuarantineView.h"
#include "state/AppState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace vellomar;

namespace {

// Serves events until the screen shows the arrangement of its latest change, which is made on
// its worker: the figures are the time until the person sees the result.
void settle(const quarantine::QuarantineView &view)
{
    QApplication::processEvents();
    if (!QTest::qWaitFor([&view] { return !view.isArranging(); }, 120000))
        std::printf("  (the arrangement never came)\n");
    QApplication::processEvents();
}

void report(const char *what, QElapsedTimer &timer)
{
    std::printf("%-34s %8.1f ms\n", what, timer.nsecsElapsed() / 1e6);
    timer.restart();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vellomar-quarantine-bench-XXXXXX"));
    if (!folder.isValid())
        return 1;
    const QString store = folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store);

    // A few real files; the rest count as missing, which is the heavier case for the screen.
    QList<core::QuarantineRecord> records;
    records.reserve(count);
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    static const char *kinds[] = {"photo", "video", "audio", "document", "code", "other"};
    for (int i = 0; i < count; ++i) {
        core::QuarantineRecord record;
        record.fileName = QStringLiteral("IMG_%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(i % 7 ? "jpg" : "mov");
        record.originalPath = QStringLiteral("/home/user/Pictures/Trip %1/").arg(i % 97) + record.fileName;
        record.quarantinePath = store + QLatin1Char('/') + record.fileName;
        record.kindRaw = QString::fromLatin1(kinds[i % 6]);
        record.byteSize = 1000 + (i * 7919) % 9000000;
        record.quarantinedAt = start.addSecs(i * 13);
        record.reason = QStringLiteral("Exact duplicate");
        record.source = static_cast<core::QuarantineSource>(i % 3);
        records.append(record);
    }
    for (int i = 0; i < std::min(count, 50); ++i) {
        QFile file(records.at(i).quarantinePath);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    if (!core::QuarantineManifest::write(records, store + QStringLiteral("/manifest.json")).ok())
        return 1;
    std::printf("%d records\n", count);

    QElapsedTimer timer;
    timer.start();
    const auto ownedState = automation::makeAppState(std::make_unique<core::QuarantineStore>(store), 0);
    app::AppState &state = *ownedState;
    QSignalSpy loaded(&state, &app::AppState::initialStateLoaded);
    loaded.wait(120000);
    report("state loaded (manifest, missing)", timer);

    quarantine::QuarantineView view(state);
    view.resize(1280, 800);
    report("screen built", timer);
    view.show();
    settle(view);
    report("shown and painted", timer);

    auto *search = view.findChild<QLineEdit *>(QStringLiteral("quarantineSearchField"));
    search->setText(QStringLiteral("IMG_0999"));
    settle(view);
    std::printf("  (%lld visible)\n", static_cast<long long>(view.visibleIDs().size()));
    report("search typed", timer);
    search->clear();
    settle(view);
    report("search cleared", timer);

    auto *sort = view.findChild<QComboBox *>(QStringLiteral("quarantineSortPicker"));
    sort->setCurrentIndex(0);
    Q_EMIT sort->activated(0);
    settle(view);
    report("sorted by name", timer);

    view.handleItemClick(view.visibleIDs().at(5), Qt::NoModifier);
    QApplication::processEvents();
    report("click on a row", timer);

    view.selectAllVisible();
    QApplication::processEvents();
    report("select all", timer);

    // Every other display mode, shown with all records selected, then an arrow step in it.
    for (const char *mode : {"icons", "gallery", "filmstrip"}) {
        view.findChild<QAbstractButton *>(QStringLiteral("quarantineDisplayMode-") + QLatin1String(mode))->click();
        QApplication::processEvents();
        std::printf("%-10s", mode);
        report("mode shown and painted", timer);
        view.handleMoveCommand(quarantine::ArrowMove::down, false);
        QApplication::processEvents();
        std::printf("%-10s", mode);
        report("arrow step", timer);
    }
    return 0;
}
