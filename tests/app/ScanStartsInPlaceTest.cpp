#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "core/files/FolderPanelPresenter.h"
#include "duplicates/DuplicateGroupCard.h"
#include "duplicates/ScreenStateSupport.h"
#include "support/PlaceWatch.h"
#include "support/ScreenTestSupport.h"
#include "ui/EmptyStateView.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// A scan started from the Library, Exact or Review screen brings the spinner and the
// progress banner; neither may move the button that was clicked or the rows under it.
namespace vellomar::app {
namespace {

// Answers every folder panel with one folder, as a user picking it would.
class ScanPlaceFolderPanel final : public core::FolderPanelPresenter {
public:
    explicit ScanPlaceFolderPanel(QString folder) : m_folder(std::move(folder)) { core::setFolderPanelPresenter(this); }
    ~ScanPlaceFolderPanel() override { core::setFolderPanelPresenter(nullptr); }
    QStringList chooseFolders(const core::FolderPanelRequest &) override { return {m_folder}; }

private:
    QString m_folder;
};

struct ScanStart {
    const char *name;
    AppSection section;
    // Whether a scan's library and groups show before the click (else nothing was scanned).
    bool scannedBefore;
    // The button clicked; none: the empty state's button.
    const char *button;
};

class ScanStartsInPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        testing::resetScreenTestEnvironment();
        // One exact pair and one pair of look-alike photos: a group on each screen.
        m_folder = m_root.path() + QStringLiteral("/files");
        testing::writeBytes(m_folder + QStringLiteral("/music/song.mp3"), QByteArray(4000, 's'));
        testing::writeBytes(m_folder + QStringLiteral("/backup/song.mp3"), QByteArray(4000, 's'));
        QDir().mkpath(m_folder + QStringLiteral("/shots"));
        QImage photo = testing::gradientImage(128, 128);
        ASSERT_TRUE(photo.save(m_folder + QStringLiteral("/shots/beach.png"), "PNG", 100));
        photo.setPixel(5, 5, qRgb(255, 255, 255));
        ASSERT_TRUE(photo.save(m_folder + QStringLiteral("/shots/beach-small.png"), "PNG", 0));
    }
    void TearDown() override
    {
        m_window.reset();
        m_state.reset();
        platform::clearLaunchArgumentsOverride();
    }

    // A window on the section, after a scan or before any. A scan's results are handed to a
    // fresh state, as a relaunch would show them: no banner of an earlier scan is left.
    void openOn(const ScanStart &start)
    {
        m_window.reset();
        testing::makeLoadedState(m_state, m_root.path() + QStringLiteral("/store-%1").arg(++m_generation));
        if (start.scannedBefore) {
            auto scan = m_state->startScan({m_folder});
            ASSERT_TRUE(QTest::qWaitFor([&scan] { return scan.isFinished(); }, 30000));
            const auto library = m_state->library();
            const auto exact = m_state->exactGroups();
            const auto review = m_state->reviewGroups();
            ASSERT_FALSE(exact.isEmpty());
            ASSERT_FALSE(review.isEmpty());
            testing::makeLoadedState(m_state, m_root.path() + QStringLiteral("/store-%1").arg(++m_generation));
            m_state->showScanResults(library, exact, review);
        }
        m_state->setSelectedSection(start.section);
        m_window = std::make_unique<MainWindow>(*m_state, true);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    [[nodiscard]] QPushButton *clickedButton(const ScanStart &start) const
    {
        QWidget *screen = m_window->contentView()->currentScreen();
        if (start.button) {
            for (auto *button : m_window->findChildren<QPushButton *>(QString::fromLatin1(start.button)))
                if (button->isVisible())
                    return button;
            return nullptr;
        }
        for (auto *empty : screen->findChildren<ui::EmptyStateView *>())
            for (auto *button : empty->findChildren<QPushButton *>())
                if (empty->isVisible() && button->isVisible())
                    return button;
        return nullptr;
    }

    // The top of what the screen shows under its header: its first card, the Library's
    // statistics, the comparison or the empty state.
    [[nodiscard]] QWidget *firstRow() const
    {
        QWidget *screen = m_window->contentView()->currentScreen();
        QWidget *top = nullptr;
        for (auto *card : screen->findChildren<duplicates::DuplicateGroupCard *>())
            if (card->isVisible() && (!top || placeOf(card).y() < placeOf(top).y()))
                top = card;
        if (top)
            return top;
        for (const char *name : {"libraryStatistics", "reviewCompareLayout"})
            if (auto *widget = screen->findChild<QWidget *>(QString::fromLatin1(name)); widget && widget->isVisible())
                return widget;
        for (auto *empty : screen->findChildren<ui::EmptyStateView *>())
            if (empty->isVisible())
                return empty;
        return nullptr;
    }

    [[nodiscard]] QPoint placeOf(const QWidget *widget) const { return widget->mapTo(m_window.get(), QPoint(0, 0)); }

    QTemporaryDir m_root;
    QString m_folder;
    int m_generation = 0;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_window;
};

// Each button that starts a scan while a duplicate screen shows: the button and the screen's
// first row are looked at whenever they, the screen or the spinner paint while the scan runs.
TEST_F(ScanStartsInPlaceTest, AScanStartedOnADuplicateScreenMovesNothingUnderThePointer)
{
    const ScanStart starts[] = {
        {"Library's scan button", AppSection::library, true, "scanFoldersButton"},
        {"sidebar on Library", AppSection::library, true, "sidebarScanButton"},
        {"sidebar on Exact", AppSection::exact, true, "sidebarScanButton"},
        {"sidebar on Review", AppSection::review, true, "sidebarScanButton"},
        {"Exact's empty state", AppSection::exact, false, nullptr},
        {"Review's empty state", AppSection::review, false, nullptr},
    };
    ScanPlaceFolderPanel panel(m_folder);
    for (const ScanStart &start : starts) {
        SCOPED_TRACE(start.name);
        openOn(start);
        QPushButton *clicked = clickedButton(start);
        QWidget *row = firstRow();
        auto *spinner = m_window->findChild<QWidget *>(QStringLiteral("scanningIndicator"));
        ASSERT_NE(clicked, nullptr);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(spinner, nullptr);
        QWidget *screen = m_window->contentView()->currentScreen();
        testing::PlaceWatch places(m_window.get());
        places.keep(clicked, QStringLiteral("the button"));
        places.keep(row, QStringLiteral("the first row"));
        // The banner's "Cancel", once shown, stays where it came as the scan goes on.
        QWidget *cancel = screen->findChild<QWidget *>(QStringLiteral("scanProgressCancelButton"));
        places.keep(cancel, QStringLiteral("Cancel"));
        places.lookWhile([this] { return m_state->isScanning(); });
        places.lookAtPaintsOf({clicked, row, spinner, screen, cancel});

        QTest::mouseClick(clicked, Qt::LeftButton);
        ASSERT_TRUE(m_state->isScanning());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_state->isScanning(); }, 30000));
        EXPECT_GT(places.looks(), 0);
        EXPECT_TRUE(places.moved().isEmpty()) << places.moved().join(QStringLiteral(", ")).toStdString()
                                              << " moved in " << places.looks() << " paints";
    }
}

} // namespace
} // namespace vellomar::app
