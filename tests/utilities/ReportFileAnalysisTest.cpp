/*
 * Checks how a report file turns into analysed text: which files are read, how much of them, and
 * how their bytes are decoded. Where nothing can be read, the expected value is the analysis of an
 * empty text under the same path, so the path still counts.
 */
#include "utilities/ReportFileAnalysis.h"

#include "platform/FileContents.h"
#include "UtilityTestTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vellomar;
using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;

// A FIFO named like a report would block a whole-file read forever, and a device never ends:
// anything but a regular file is analysed as empty text, at once.
TEST(ReportFileAnalysis, AFifoNamedLikeAReportIsAnalysedAsEmpty)
{
    TestTree tree;
    const QString fifo = tree.path(QStringLiteral("Stuck-2026-01-01-000000.crash"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(analyzeReportFile(fifo), stability::DiagnosticReportAnalysis::analyze(QString(), fifo));
    EXPECT_EQ(analyzeReportFile(QStringLiteral("/dev/zero")),
              stability::DiagnosticReportAnalysis::analyze(QString(), QStringLiteral("/dev/zero")));
}

TEST(ReportFileAnalysis, AHugeReportIsReadOnlyUpToTheLimit)
{
    TestTree tree;
    // Larger than the limit by 4096 bytes, so a read that ignored the limit would show in the
    // size.
    const QString huge = tree.file(QStringLiteral("Huge.crash"), kReportReadLimit + 4096);
    const auto bytes = platform::readFileBytes(huge, kReportReadLimit);
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(bytes.value());
    EXPECT_EQ(bytes.value()->size(), kReportReadLimit);
}

TEST(ReportFileAnalysis, TextThatIsNotUtf8IsReadAsLatin1)
{
    // The bytes c3 a9 are é in UTF-8. A lone e9 at the end is an unfinished UTF-8 sequence, so the
    // whole text falls back to Latin-1, where e9 is é too.
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("Process: caf\xc3\xa9"), QStringLiteral("Process: café")},
        {QByteArray("Process: caf\xe9"), QStringLiteral("Process: café")},
        {QByteArray(), QString()},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.bytes.toHex().toStdString());
        EXPECT_EQ(reportText(entry.bytes), entry.text);
    }
}

TEST(ReportFileAnalysis, AReportDeletedAfterTheListingIsAnalysedAsEmpty)
{
    TestTree tree;
    // Only the path is made, never the file.
    const QString gone = tree.path(QStringLiteral("Gone.crash"));
    EXPECT_EQ(analyzeReportFile(gone), stability::DiagnosticReportAnalysis::analyze(QString(), gone));
}
