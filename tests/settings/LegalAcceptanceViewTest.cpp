#include "settings/LegalAcceptanceStore.h"
#include "settings/LegalAcceptanceView.h"
#include "settings/LegalDocument.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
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
        ASSERT_TRUE(clearLegalAcceptance().ok());
        m_view = std::make_unique<LegalAcceptanceView>([this](const auto &) { ++m_accepted; }, [this] { ++m_quit; });
        m_view->resize(800, 600);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        m_agree = m_view->findChild<QCheckBox *>(QStringLiteral("legalAgreeToggle"));
        m_accept = m_view->findChild<QPushButton *>(QStringLiteral("legalAcceptButton"));
        ASSERT_NE(m_agree, nullptr);
        ASSERT_NE(m_accept, nullptr);
    }
    void TearDown() override
    {
        ASSERT_TRUE(clearLegalAcceptance().ok());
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
    file.close();
    setLegalResourceRootForTesting(resources.path());
    m_view->selectDocument(LegalDocument::eula);
    const auto *text = m_view->findChild<QPlainTextEdit *>(QStringLiteral("legalDocumentText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("# Heading\n\n*emphasis*"));
}

TEST(LegalDocumentSheetTest, KeepsItsSizeAndClosesWithReturn)
{
    LegalDocumentSheet sheet(LegalDocument::privacy);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.size(), QSize(640, 520));
    EXPECT_NE(sheet.findChild<QPushButton *>(QStringLiteral("legalDocumentDone")), nullptr);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace vellomar::settings
