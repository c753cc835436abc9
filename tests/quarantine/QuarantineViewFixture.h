#pragma once

#include "quarantine/QuarantineView.h"

#include "automation/AutomationRun.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/ByteCountText.h"
#include "quarantine/DeletionConfirmation.h"
#include "quarantine/QuarantineBulkBar.h"
#include "quarantine/QuarantineDetailPane.h"
#include "quarantine/QuarantineListModel.h"
#include "quarantine/QuarantineListView.h"
#include "quarantine/RecordActionStrip.h"
#include "quarantine/ScreenWorker.h"
#include "state/AppStateTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "ui/EmptyStateView.h"
#include "ui/FileOpeningGuard.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QMenu>

#include <memory>

// The Quarantine screen over a state seeded with records, shared by the screen's widget tests.
namespace vellomar::testing {

using core::QuarantineRecord;
using core::QuarantineSource;
using quarantine::QuarantineView;

struct Seed {
    QString name;
    QuarantineSource source = QuarantineSource::duplicates;
    QString kind = QStringLiteral("document");
    int64_t size = 1000;
    bool fileExists = true;
};

// Holds a one-thread pool (the Quarantine screen's worker unless another is given) until
// release() or the end of the scope, so a test sees what the main thread does on its own.
class HeldScreenWorker {
public:
    explicit HeldScreenWorker(QThreadPool *pool = quarantine::screenWorker())
    {
        // The held work keeps the semaphores it waits on: it may still be leaving acquire()
        // when this object is gone.
        pool->start([gates = m_gates] {
            gates->holding.release();
            gates->released.acquire();
        });
        m_gates->holding.acquire();
    }
    ~HeldScreenWorker() { release(); }
    HeldScreenWorker(const HeldScreenWorker &) = delete;
    HeldScreenWorker &operator=(const HeldScreenWorker &) = delete;

    void release()
    {
        if (!m_done) {
            m_done = true;
            m_gates->released.release();
        }
    }

private:
    struct Gates {
        QSemaphore holding;
        QSemaphore released;
    };
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    bool m_done = false;
};

// A screen over a state whose manifest was seeded before start-up: each record's file (of
// the given size) lies in the store unless it is to be missing.
class QuarantineViewTest : public AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        // The display settings outlive a screen; every test starts from the defaults.
        const auto defaults = automation::openQuarantineViewDefaults();
        for (const char *key : {"quarantineDisplayMode", "quarantineSortKey", "quarantineSortAscending",
                                "quarantineDetailWidth", "quarantineGalleryListWidth", "quarantineRibbonHeight"})
            defaults->remove(QString::fromLatin1(key));
        defaults->sync();
    }

    // A duplicate's record whose file (of `size` bytes, written unless `write` is false) lies
    // in `folder`, the store's own when none is given.
    [[nodiscard]] QuarantineRecord storedRecord(const QString &name, const QString &folder = {}, int64_t size = 1,
                                                bool write = true) const
    {
        QuarantineRecord record;
        record.fileName = name;
        record.originalPath = userFolder + QLatin1Char('/') + name;
        record.quarantinePath = (folder.isEmpty() ? storeFolder : folder) + QLatin1Char('/') + name;
        record.kindRaw = QStringLiteral("document");
        record.byteSize = size;
        record.quarantinedAt = QDateTime::currentDateTime();
        record.reason = QStringLiteral("Exact duplicate");
        if (write)
            writeFile(record.quarantinePath, QByteArray(static_cast<qsizetype>(size), 'x'));
        return record;
    }

    void seed(const QList<Seed> &seeds)
    {
        QList<QuarantineRecord> records;
        int minute = 0;
        for (const Seed &s : seeds) {
            QuarantineRecord record = storedRecord(s.name, {}, s.size, s.fileExists);
            record.kindRaw = s.kind;
            record.quarantinedAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0)).addSecs(60 * ++minute);
            record.source = s.source;
            records.append(record);
        }
        seedRecords(records);
    }

    void seedRecords(const QList<QuarantineRecord> &records)
    {
        QDir().mkpath(storeFolder);
        ASSERT_TRUE(core::QuarantineManifest::write(records, manifestPath()).ok());
        makeState(m_settle);
        lookups.setMaxThreadCount(1);
        view = std::make_unique<QuarantineView>(*state, nullptr, &lookups);
        view->setDeletionConfirmation([this](const quarantine::DeletionSubject &subject) {
            confirmations.append({subject.count, subject.bytes});
            return m_confirm;
        });
        view->resize(1200, 800);
        view->show();
        // The arrangement can come while the window is being shown, before the window system
        // has exposed and activated it: clicks would then land on a layout about to change and
        // shortcuts would find no active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        ASSERT_TRUE(arranged());
    }

    [[nodiscard]] QuarantineRecord recordNamed(const QString &name) const
    {
        for (const QuarantineRecord &record : state->quarantine())
            if (record.fileName == name)
                return record;
        ADD_FAILURE() << "no record " << name.toStdString();
        return {};
    }

    // The names of the rows shown, in order.
    [[nodiscard]] QStringList visibleNames() const
    {
        const quarantine::QuarantineListModel &rows = view->listView()->recordModel();
        QStringList names;
        for (int row = 0; row < rows.rowCount(); ++row)
            names.append(rows.record(row).fileName);
        return names;
    }

    void clickRow(const QString &name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        quarantine::QuarantineListView *list = view->listView();
        const int row = list->recordModel().rowOf(recordNamed(name).id);
        ASSERT_GE(row, 0);
        list->scrollToRecord(recordNamed(name).id);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->rowLayout(row).text.center());
    }

    // Opens the row's context menu and clicks, where it is drawn once the menu is up, the item
    // whose objectName or title is `item`.
    void chooseFromRowMenu(const QString &name, const QString &item)
    {
        quarantine::QuarantineListView *list = view->listView();
        const int row = list->recordModel().rowOf(recordNamed(name).id);
        ASSERT_GE(row, 0);
        const QPoint at = list->rowLayout(row).text.center();
        auto *timer = new QTimer(view.get());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, item] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer->stop();
            timer->deleteLater();
            for (QAction *action : menu->actions())
                if (action->objectName() == item || action->text() == item)
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        });
        timer->start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
    }

    [[nodiscard]] QPushButton *button(const QString &name) const
    {
        const auto shown = shownChildren<QPushButton>(view.get(), name);
        return shown.isEmpty() ? nullptr : shown.first();
    }

    template <typename Condition>
    [[nodiscard]] bool eventually(Condition condition, int timeoutMs = 20000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // Whether the screen came to show the arrangement of its latest change (records, missing
    // files, filter, search or sort), which is made off the main thread.
    [[nodiscard]] bool arranged()
    {
        return eventually([this] { return !view->isArranging(); });
    }

    // The application's look-up pool, which the screen's Live-clip look-ups use.
    QThreadPool lookups;
    std::unique_ptr<QuarantineView> view;
    QList<QPair<qsizetype, int64_t>> confirmations;
    bool m_confirm = true;
    uint64_t m_settle = 0;
};

} // namespace vellomar::testing
