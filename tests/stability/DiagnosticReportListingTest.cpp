/*
 * Builds small report folders in temporary directories, gives each file a chosen modification
 * time, and checks which entries the listing returns and in what order. Most tests pass a fixed
 * "now", so the age limit and the sort do not depend on the day of the run; the last one uses the
 * real clock and the default folders. Two tables check separately how a process name is cut from a
 * file name and how an extension maps to a kind. The listing tests rely on both, since they
 * compare entries by process name and kind.
 */
#include "stability/DiagnosticReportListing.h"

#include "stability/CoredumpReportExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vellomar::stability;

namespace {

// A fixed time passed to the listing as its current time; file ages are counted back from it.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Sets the modification time by hand, because that time decides both age and order in the tests
// below. An ASSERT here ends only this helper, so the calling test goes on after a failure and
// fails at its own checks.
void makeReport(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("report");
    file.flush(); // a write flushed at close would set the time again
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// One day is 86400 seconds, so daysAgo(2) is kNow minus 172800 seconds.
QDateTime daysAgo(double days)
{
    return kNow.addSecs(static_cast<qint64>(-days * 86400));
}

} // namespace

TEST(DiagnosticReportListing, ProcessNamesFromFileNames)
{
    // The name ends where the date begins, not at the first dash: "my-app-2026-12-16-101010" gives
    // "my-app". A separator at the very start does not cut, since the name would be empty; the
    // whole base name is kept then. The folder and the extension are dropped, in either letter
    // case.
    const std::pair<const char *, const char *> cases[] = {
        {"Safari-2024-05-01-101010.ips", "Safari"},
        {"Finder_2024-05-01-101010_Mac.hang", "Finder"},
        {"-2024-05-01.crash", "-2024-05-01"},
        {"WindowServer.spin", "WindowServer"},
        {"_leading.crash", "_leading"},
        {"my-app-2026-12-16-101010.crash", "my-app"},
        {"/some/folder/Mail.CRASH", "Mail"},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(diagnosticReportProcessName(QString::fromUtf8(name)), QString::fromUtf8(expected));
    }
}

TEST(DiagnosticReportListing, ListsRecentRegularReportFilesNewestFirst)
{
    QTemporaryDir dir;
    const QString main = dir.filePath(QStringLiteral("DiagnosticReports"));
    const QString retired = main + QStringLiteral("/Retired");
    ASSERT_TRUE(QDir().mkpath(retired));
    // The 2024 date in the name would be far too old against kNow. The report is still expected in
    // the list, so age comes from the modification time, not from the name.
    makeReport(main + QStringLiteral("/Safari-2024-05-01-101010.ips"), daysAgo(1));
    makeReport(main + QStringLiteral("/Finder_2024-05-01-101010_Mac.hang"), daysAgo(2));
    // Ages 29 and 31 days lie on either side of the age limit: Mail stays and Old is left out.
    makeReport(main + QStringLiteral("/Mail.CRASH"), daysAgo(29));
    makeReport(main + QStringLiteral("/Old.crash"), daysAgo(31));
    makeReport(main + QStringLiteral("/kernel.panic"), daysAgo(1));
    makeReport(main + QStringLiteral("/.hidden.crash"), daysAgo(1));
    // A folder whose name ends like a report must not be listed as one.
    ASSERT_TRUE(QDir().mkpath(main + QStringLiteral("/folder.ips")));
    makeReport(retired + QStringLiteral("/WindowServer.spin"), daysAgo(1)); // same date as Safari
    // A FIFO named like a report would block whoever opens it; a link is not a report file.
    ASSERT_EQ(mkfifo(QFile::encodeName(main + QStringLiteral("/x.crash")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(main + QStringLiteral("/Mail.CRASH"), main + QStringLiteral("/link.crash")));

    // The absent folder adds nothing and does not spoil the results of the other two. The limit of
    // 40 is well above the four expected entries, so it removes none of them.
    const auto entries = listDiagnosticReports(QStringList{main, retired, dir.filePath(QStringLiteral("absent"))}, 40, kNow);
    QStringList names;
    for (const DiagnosticReportEntry &entry : entries)
        names.append(entry.processName + QLatin1Char(':') + rawValue(entry.kind));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Safari:ips"), QStringLiteral("WindowServer:spin"),
                                  QStringLiteral("Finder:hang"), QStringLiteral("Mail:crash")}));
    // Stops the test here on a wrong count, because the index access below would be out of range.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(1).path, retired + QStringLiteral("/WindowServer.spin"));
    EXPECT_EQ(entries.at(3).date, daysAgo(29));
}

TEST(DiagnosticReportListing, LimitKeepsTheNewest)
{
    QTemporaryDir dir;
    // App0 is the newest and each next file is one minute older, so a limit of 40 keeps App0 to
    // App39 and drops App40 to App49.
    for (int i = 0; i < 50; ++i)
        makeReport(dir.filePath(QStringLiteral("App%1.crash").arg(i)), kNow.addSecs(-60 * i));
    const auto forty = listDiagnosticReports(QStringList{dir.path()}, 40, kNow);
    ASSERT_EQ(forty.size(), 40);
    EXPECT_EQ(forty.first().processName, QStringLiteral("App0"));
    EXPECT_EQ(forty.last().processName, QStringLiteral("App39"));

    QTemporaryDir few;
    // Ages run the other way here: Few0 is 12 minutes old and Few11 one minute. The newest file is
    // the last one made, so creation order cannot pass for date order. Twelve files under a limit
    // of 40 all come back.
    for (int i = 0; i < 12; ++i)
        makeReport(few.filePath(QStringLiteral("Few%1.hang").arg(i)), kNow.addSecs(-60 * (12 - i)));
    const auto twelve = listDiagnosticReports(QStringList{few.path()}, 40, kNow);
    ASSERT_EQ(twelve.size(), 12);
    EXPECT_EQ(twelve.first().processName, QStringLiteral("Few11"));
}

TEST(DiagnosticReportListing, UnreadableFolderGivesNothing)
{
    QTemporaryDir dir;
    // The plain file has a report extension, so the test would also notice if the path itself were
    // listed as a report.
    const QString notAFolder = dir.filePath(QStringLiteral("plain.crash"));
    makeReport(notAFolder, kNow);
    EXPECT_TRUE(listDiagnosticReports(QStringList{notAFolder}, 40, kNow).isEmpty());
}

TEST(DiagnosticReportListing, KindsFromExtensions)
{
    // Letter case does not matter, and an unknown or empty extension maps to other. The listing
    // test above shows that kernel.panic, which is of that kind, is not listed.
    const std::pair<const char *, DiagnosticReportKind> cases[] = {
        {"crash", DiagnosticReportKind::crash}, {"HANG", DiagnosticReportKind::hang},
        {"Spin", DiagnosticReportKind::spin},   {"ips", DiagnosticReportKind::ips},
        {"panic", DiagnosticReportKind::other}, {"", DiagnosticReportKind::other},
    };
    for (const auto &[extension, kind] : cases) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(diagnosticReportKindForExtension(QString::fromUtf8(extension)), kind);
    }
}

TEST(DiagnosticReportListing, DefaultListingReadsOnlyItsOwnFolders)
{
    // Whatever this machine's journal holds, the export writes into the (isolated) cache folder
    // only, and a default listing reads the two report folders and the export folder.
    const QStringList folders = defaultDiagnosticReportFolders();
    ASSERT_EQ(folders.size(), 3);
    EXPECT_TRUE(folders.at(0).endsWith(QLatin1String("/Library/Logs/DiagnosticReports")));
    EXPECT_TRUE(folders.at(1).endsWith(QLatin1String("/Library/Logs/DiagnosticReports/Retired")));
    EXPECT_TRUE(folders.at(2).endsWith(QLatin1String("/Vellomar/DiagnosticReports")));
    // Runs before the listing, so that exported reports, if there are any, are already in the
    // third folder when it is read.
    EXPECT_TRUE(exportNewCoredumpReports(QDateTime::currentDateTimeUtc()).ok());
    // With nullopt the listing picks the default folders itself. An entry from either of the first
    // two folders fails the check, while an empty list passes, so the test needs no reports on the
    // machine.
    for (const DiagnosticReportEntry &entry : listDiagnosticReports(std::nullopt, 40, QDateTime::currentDateTimeUtc()))
        EXPECT_TRUE(entry.path.startsWith(folders.at(2))) << entry.path.toStdString();
}
