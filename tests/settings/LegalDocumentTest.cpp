/*
 * Checks the legal texts and the record of their acceptance. One group of tests looks documents
 * up, first among the shipped resources and then below a temporary folder that takes the place of
 * the resource root, and compares the result with the built-in fallback. The other writes the
 * accepted version and its time and reads them back, from the store that an environment variable
 * picks. The resource root and the environment outlive a single test, so the fixtures reset them
 * in TearDown.
 */
#include "platform/LaunchArguments.h"
#include "support/TestTree.h"
#include "platform/Preferences.h"
#include "settings/LegalAcceptanceStore.h"
#include "settings/LegalDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellomar::settings {
namespace {

class LegalDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_resources.isValid()); }
    void TearDown() override { setLegalResourceRootForTesting(QString()); }
    QTemporaryDir m_resources;
};

// The gate shows a document's text as it is, so the shipped ones are written as plain text:
// no heading, emphasis or list marks that would show literally.
TEST_F(LegalDocumentTest, ShipsItsOwnPlainTextDocuments)
{
    for (LegalDocument document : kAllLegalDocuments) {
        SCOPED_TRACE(rawValue(document).toStdString());
        const QString shown = text(document);
        // Proves that a shipped resource was found. Without it, a missing file would go unnoticed
        // and the checks below would judge the fallback text instead.
        EXPECT_NE(shown, fallbackText(document));
        for (const QString &line : shown.split(QLatin1Char('\n'))) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_FALSE(line.startsWith(QLatin1Char('#')));
            EXPECT_FALSE(line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* ")));
            EXPECT_FALSE(line.contains(QStringLiteral("**")) || line.contains(QStringLiteral("__")));
            EXPECT_FALSE(line.contains(QLatin1Char('`')));
        }
    }
}

TEST_F(LegalDocumentTest, ResourceLookUpPrefersTheTopAndFallsBackToBuiltInTexts)
{
    setLegalResourceRootForTesting(m_resources.path());
    for (LegalDocument document : kAllLegalDocuments)
        EXPECT_EQ(text(document), fallbackText(document));

    // Exists only in the Legal folder, so the look-up has to go on past the top. The marks in the
    // text must come back unchanged: nothing strips them.
    vellomar::testing::writeFileContents(m_resources.filePath(QStringLiteral("Legal/EULA.md")), "# Legal EULA *terms*");
    EXPECT_EQ(text(LegalDocument::eula), QStringLiteral("# Legal EULA *terms*"));

    vellomar::testing::writeFileContents(m_resources.filePath(QStringLiteral("Legal/PRIVACY.md")), "legal folder");
    // Both places now hold a privacy text with different contents, so the result tells which one
    // was read.
    vellomar::testing::writeFileContents(m_resources.filePath(QStringLiteral("PRIVACY.md")), "top");
    EXPECT_EQ(text(LegalDocument::privacy), QStringLiteral("top"));

    // The bytes 0xFF and 0xFE never occur in UTF-8. A file that is there but cannot be decoded
    // counts as missing as a whole, so its readable start is not shown either.
    vellomar::testing::writeFileContents(m_resources.filePath(QStringLiteral("DISCLAIMER.md")), QByteArray("valid start \xff\xfe end", 17));
    EXPECT_EQ(text(LegalDocument::disclaimer), fallbackText(LegalDocument::disclaimer));
}

TEST_F(LegalDocumentTest, NamesAndRawValues)
{
    EXPECT_EQ(title(LegalDocument::disclaimer), QStringLiteral("Disclaimer"));
    EXPECT_EQ(title(LegalDocument::eula), QStringLiteral("EULA"));
    EXPECT_EQ(title(LegalDocument::privacy), QStringLiteral("Privacy Policy"));
    EXPECT_EQ(legalDocumentFromRawValue(QStringLiteral("privacy")), LegalDocument::privacy);
    // Raw values are matched by case: "privacy" is known, "Privacy" is not.
    EXPECT_EQ(legalDocumentFromRawValue(QStringLiteral("Privacy")), std::nullopt);
}

class LegalAcceptanceStoreTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Must come before the clearing, which acts on the store the variable selects at that
        // moment.
        qunsetenv("VELLOMAR_TEST_SUITE");
        ASSERT_TRUE(clearLegalAcceptance().ok());
    }
};

TEST_F(LegalAcceptanceStoreTest, OnlyAStoredVersionOfAtLeastFourIsCurrent)
{
    // The rows 3, 4 and 5 fix the limit: 3 is too old, 4 is accepted, and 5 shows that a later
    // version counts too, so the test is "at least" and not "equal".
    const struct {
        const char *name;
        std::optional<QVariant> stored;
        bool accepted;
    } cases[] = {{"absent", std::nullopt, false}, {"0", QVariant(0), false},   {"3", QVariant(3), false},
                 {"4", QVariant(4), true},         {"5", QVariant(5), true},  {"text", QVariant(QStringLiteral("four")), false},
                 {"negative", QVariant(-9), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = legalDefaults();
        // The value of the previous row is still stored. Without the removal, "absent" would only
        // be true for the first row.
        defaults->remove(QStringLiteral("acceptedLegalVersion"));
        if (c.stored)
            defaults->setValue(QStringLiteral("acceptedLegalVersion"), *c.stored);
        defaults->sync();
        EXPECT_EQ(hasAcceptedCurrentLegal(), c.accepted);
    }
}

TEST_F(LegalAcceptanceStoreTest, RecordAndClearBothKeys)
{
    // One second of slack, because the clock is read in whole seconds and the stored time is
    // compared as a floating-point number.
    const double before = static_cast<double>(QDateTime::currentSecsSinceEpoch()) - 1;
    ASSERT_TRUE(recordLegalAcceptance().ok());
    auto defaults = legalDefaults();
    EXPECT_EQ(defaults->value(QStringLiteral("acceptedLegalVersion")).toInt(), 4);
    EXPECT_GE(defaults->value(QStringLiteral("acceptedLegalAt")).toDouble(), before);
    EXPECT_TRUE(hasAcceptedCurrentLegal());
    ASSERT_TRUE(clearLegalAcceptance().ok());
    defaults = legalDefaults();
    EXPECT_FALSE(defaults->contains(QStringLiteral("acceptedLegalVersion")));
    EXPECT_FALSE(defaults->contains(QStringLiteral("acceptedLegalAt")));
}

TEST_F(LegalAcceptanceStoreTest, AcceptanceIsKeptPerSuiteAndAnEmptySuiteMeansTheStandardStore)
{
    qputenv("VELLOMAR_TEST_SUITE", "LegalSuite");
    ASSERT_TRUE(recordLegalAcceptance().ok());
    EXPECT_FALSE(platform::openStandardUserDefaults()->contains(QStringLiteral("acceptedLegalVersion")));
    qputenv("VELLOMAR_TEST_SUITE", "");
    EXPECT_FALSE(hasAcceptedCurrentLegal());
    ASSERT_TRUE(recordLegalAcceptance().ok());
    EXPECT_TRUE(platform::openStandardUserDefaults()->contains(QStringLiteral("acceptedLegalVersion")));
    // TearDown unsets the variable before it clears, so it does not reach this suite's store. The
    // acceptance recorded there has to be removed here.
    qputenv("VELLOMAR_TEST_SUITE", "LegalSuite");
    ASSERT_TRUE(clearLegalAcceptance().ok());
}

} // namespace
} // namespace vellomar::settings
