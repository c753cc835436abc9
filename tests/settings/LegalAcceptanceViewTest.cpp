/*
 * Drives the legal acceptance screen and the document sheet with real clicks and keys. The fixture
 * shows a fresh view for each test and counts its accept and quit callbacks, while the stored
 * acceptance is read back separately through hasAcceptedCurrentLegal. That store and the resource
 * root outlive a single test, so the fixture resets them. The scroll bar test judges the drawn
 * pixels instead of the bar's value.
 */
#include "settings/LegalAcceptanceStore.h"
#include "settings/LegalAcceptanceView.h"
#include "settings/LegalDocument.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vellomar::settings {
namespace {

class LegalAcceptanceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Acceptance is stored outside the view, so one left by an earlier run would make the
        // later checks meaningless. A failed assertion here skips the test body.
        ASSERT_TRUE(clearLegalAcceptance().ok());
        m_view = std::make_unique<LegalAcceptanceView>([this] { ++m_accepted; }, [](const platform::Error &) {},
                                                       [this] { ++m_quit; });
        m_view->resize(800, 600);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        // Both widgets are found by object name and belong to the view, so these pointers are
        // valid only as long as m_view is.
        m_agree = m_view->findChild<QCheckBox *>(QStringLiteral("legalAgreeToggle"));
        m_accept = m_view->findChild<QPushButton *>(QStringLiteral("legalAcceptButton"));
        ASSERT_NE(m_agree, nullptr);
        ASSERT_NE(m_accept, nullptr);
    }
    void TearDown() override
    {
        ASSERT_TRUE(clearLegalAcceptance().ok());
        // A test's temporary resource folder is already deleted when its body ends, so the root
        // must not keep pointing there.
        setLegalResourceRootForTesting(QString());
    }

    std::unique_ptr<LegalAcceptanceView> m_view;
    QCheckBox *m_agree = nullptr;
    QPushButton *m_accept = nullptr;
    int m_accepted = 0;
    int m_quit = 0;
};

TEST_F(LegalAcceptanceViewTest, TickingTheBoxEnablesContinueAndAcceptingRecordsFirst)
{
    EXPECT_FALSE(m_accept->isEnabled());
    // Return must not get round the disabled button while the box is unticked.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    EXPECT_EQ(m_accepted, 0);

    m_agree->click();
    EXPECT_TRUE(m_accept->isEnabled());
    // Switching documents does not take the consent back.
    m_view->findChild<QPushButton *>(QStringLiteral("legalDocument-eula"))->click();
    EXPECT_EQ(m_view->selectedDocument(), LegalDocument::eula);
    EXPECT_TRUE(m_accept->isEnabled());

    QTest::mouseClick(m_accept, Qt::LeftButton);
    EXPECT_EQ(m_accepted, 1);
    EXPECT_TRUE(hasAcceptedCurrentLegal());
    EXPECT_EQ(m_quit, 0);
}

TEST_F(LegalAcceptanceViewTest, EscapeQuitsWithoutRecording)
{
    // The box is ticked first to show that consent alone records nothing if the user then leaves
    // with Escape.
    m_agree->click();
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    EXPECT_EQ(m_quit, 1);
    EXPECT_EQ(m_accepted, 0);
    EXPECT_FALSE(hasAcceptedCurrentLegal());
}

TEST_F(LegalAcceptanceViewTest, MarkdownIsShownAsTyped)
{
    QTemporaryDir resources;
    QFile file(resources.filePath(QStringLiteral("EULA.md")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Heading\n\n*emphasis*");
    // Closing flushes the buffered text to disk before the view reads the file.
    file.close();
    // The root has to change before the document is selected, so that the EULA is looked up in the
    // temporary folder.
    setLegalResourceRootForTesting(resources.path());
    m_view->selectDocument(LegalDocument::eula);
    const auto *text = m_view->findChild<QPlainTextEdit *>(QStringLiteral("legalDocumentText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("# Heading\n\n*emphasis*"));
}

// The mean lightness of a band of the scroll bar, as drawn.
double lightnessOf(const QImage &bar, int fromRow, int toRow)
{
    double sum = 0;
    int count = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < bar.width(); ++x, ++count)
            sum += QColor(bar.pixel(x, y)).lightnessF();
    return count == 0 ? 0 : sum / count;
}

// A reader judges where they are in a long document by the thumb: it must stand out from the
// track, at the top before any scrolling and at the bottom at the end.
TEST_F(LegalAcceptanceViewTest, TheThumbStandsWhereTheTextIs)
{
    qApp->setStyleSheet(ui::scrollBarStyleSheet());
    m_view->selectDocument(LegalDocument::eula);
    // The low window makes the text overflow, which gives the bar a range to scroll.
    m_view->resize(800, 420);
    QScrollBar *bar = m_view->findChild<QPlainTextEdit *>(QStringLiteral("legalDocumentText"))->verticalScrollBar();
    // Layout settles in the event loop, and with a maximum of 0 the two ends would be the same
    // position.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible() && bar->maximum() > 0; }));

    const auto thumbEnd = [bar] {
        // Seen over the window's light background, as the reader sees it.
        QImage drawn(bar->size(), QImage::Format_RGB32);
        drawn.fill(ui::color::windowBackground());
        QPainter painter(&drawn);
        painter.drawPixmap(0, 0, bar->grab());
        painter.end();
        // Compares the outer quarters: a bar 400 pixels high is measured over rows 0 to 99 and 300
        // to 399. The thumb is taken to be at the darker end, and only if the difference exceeds
        // 0.05. Means of 0.70 and 0.90 give "top", while 0.88 and 0.90 give an empty string, which
        // fails either expectation.
        const int band = drawn.height() / 4;
        const double top = lightnessOf(drawn, 0, band);
        const double bottom = lightnessOf(drawn, drawn.height() - band, drawn.height());
        return top < bottom - 0.05 ? QStringLiteral("top") : bottom < top - 0.05 ? QStringLiteral("bottom") : QString();
    };
    bar->setValue(bar->minimum());
    EXPECT_EQ(thumbEnd(), QStringLiteral("top"));
    bar->setValue(bar->maximum());
    EXPECT_EQ(thumbEnd(), QStringLiteral("bottom"));
    // The style sheet applies to the whole application, so it is cleared for the tests that
    // follow.
    qApp->setStyleSheet(QString());
}

TEST(LegalDocumentSheetTest, KeepsItsSizeAndClosesWithReturn)
{
    LegalDocumentSheet sheet(LegalDocument::privacy);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Measured once the window is exposed, so a layout that resized the sheet on showing would be
    // noticed.
    EXPECT_EQ(sheet.size(), QSize(640, 520));
    EXPECT_NE(sheet.findChild<QPushButton *>(QStringLiteral("legalDocumentDone")), nullptr);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace vellomar::settings
