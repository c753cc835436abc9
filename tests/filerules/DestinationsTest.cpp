/*
 * Checks where a file rule would put a file: the folder, the name its pattern expands to, and the
 * number added when that name is taken. The tests run on a temporary tree, because the real
 * functions look at the disk, while the sample ones go by a set of reserved paths alone. Much of
 * it guards rules that run again and again over the same files, which must settle on one path and
 * never leave the folder they name.
 */
#include "filerules/Destinations.h"

#include "RulesTestTree.h"

#include <gtest/gtest.h>

using namespace vellomar::filerules;
using vellomar::filerules::testing::TestTree;
using vellomar::filerules::testing::candidateAt;

namespace {

// A fixed "now", so that files without dates have a known result. It lies in another year than the
// dates used for files, which shows at once which of the two was taken.
const QDateTime kNow = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
const QDateTime kJuly9 = QDateTime(QDate(2023, 7, 9), QTime(14, 30, 15), Qt::LocalTime);

// Nothing is reserved here, so a name counts as taken only when a file on disk has it.
std::optional<QString> destinationOf(const FileRuleAction &action, const FileCandidate &candidate)
{
    return destination(action, candidate, kNow, PathReservations());
}

} // namespace

TEST(Destinations, TargetsOfEachAction)
{
    TestTree tree;
    const QString base = tree.folder("base");
    const FileCandidate photo = candidateAt(tree.path("in/photo.JPG"), QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::LocalTime));
    const FileCandidate undated = candidateAt(tree.path("in/notes"));
    // A file's own date comes before kNow, so the photo goes to 2024/03 and the undated file to
    // 2025/01. {ext} is lower case ("jpg") although the moved file keeps "photo.JPG". Empty folder
    // parts vanish, a part of blanks becomes "untitled", unknown tokens stay as written, and a
    // colon turns into "-". Actions that don't move the file to a named place give nullopt.
    const struct {
        const char *label;
        FileRuleAction action;
        FileCandidate candidate;
        std::optional<QString> expected;
    } cases[] = {
        {"move", FileRuleAction::moveToFolder(base), photo, base + "/photo.JPG"},
        {"copy into a typed path", FileRuleAction::copyToFolder(base + "/./x/../"), photo, base + "/photo.JPG"},
        {"year and month", FileRuleAction::sortIntoYearMonth(base), photo, base + "/2024/03/photo.JPG"},
        {"no dates use now", FileRuleAction::sortIntoYearMonth(base), undated, base + "/2025/01/notes"},
        {"pattern like year and month", FileRuleAction::sortIntoPattern(base, "{yyyy}/{MM}"), photo, base + "/2024/03/photo.JPG"},
        {"pattern by extension", FileRuleAction::sortIntoPattern(base, "{ext}"), photo, base + "/jpg/photo.JPG"},
        {"pattern that expands to nothing", FileRuleAction::sortIntoPattern(base, "//{ext}/"), undated, base + "/notes"},
        {"blank part", FileRuleAction::sortIntoPattern(base, "a/ /b"), photo, base + "/a/untitled/b/photo.JPG"},
        {"unknown token", FileRuleAction::sortIntoPattern(base, "{foo}"), photo, base + "/{foo}/photo.JPG"},
        {"colon in folder", FileRuleAction::sortIntoPattern(base, "{HH}:{mm}"), photo, base + "/10-00/photo.JPG"},
        {"rename", FileRuleAction::rename("{name} {yyyy}-{MM}-{dd}.{ext}"), candidateAt(tree.path("in/photo.JPG"), kJuly9),
         tree.path("in/photo 2023-07-09.jpg")},
        {"rename slash and colon", FileRuleAction::rename("a/b:c"), photo, tree.path("in/a-b-c")},
        {"rename blank", FileRuleAction::rename("  "), photo, tree.path("in/untitled")},
        {"rename time", FileRuleAction::rename("{HH}{mm}{ss} {foo}"), candidateAt(tree.path("in/x"), kJuly9),
         tree.path("in/143015 {foo}")},
        {"tags", FileRuleAction::addTags({"Red"}), photo, std::nullopt},
        {"quarantine", FileRuleAction::quarantine(), photo, std::nullopt},
        {"review", FileRuleAction::sendToReview(), photo, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(destinationOf(c.action, c.candidate), c.expected);
    }
}

TEST(Destinations, TakenNamesAreNumberedBeforeTheLastExtension)
{
    TestTree tree;
    const QString base = tree.folder("base");
    tree.file("base/report.pdf");
    tree.file("base/archive.tar.gz");
    tree.file("base/README");
    const auto move = FileRuleAction::moveToFolder(base);
    EXPECT_EQ(destinationOf(move, candidateAt(tree.path("in/report.pdf"))), base + "/report 2.pdf");
    tree.file("base/report 2.pdf");
    // Numbering starts at 2 and goes on to the first free name: the plain name and "report 2.pdf"
    // both exist, so 3 is next.
    EXPECT_EQ(destinationOf(move, candidateAt(tree.path("in/report.pdf"))), base + "/report 3.pdf");
    // Only the last extension counts, so the number goes in before ".gz" and not before ".tar".
    EXPECT_EQ(destinationOf(move, candidateAt(tree.path("in/archive.tar.gz"))), base + "/archive.tar 2.gz");
    EXPECT_EQ(destinationOf(move, candidateAt(tree.path("in/README"))), base + "/README 2");

    PathReservations reserved;
    reserved.insert(base + "/a.txt");
    // a.txt isn't on disk. The reservation alone makes the name taken, so two files planned in one
    // go don't get the same target.
    EXPECT_EQ(destination(move, candidateAt(tree.path("other/a.txt")), kNow, reserved), base + "/a 2.txt");
    // A sample never looks at the disk, only at its own reservations.
    EXPECT_EQ(sampleDestination(move, candidateAt(tree.path("in/report.pdf")), kNow, PathReservations()), base + "/report.pdf");
    EXPECT_EQ(sampleDestination(move, candidateAt(tree.path("in/a.txt")), kNow, reserved), base + "/a 2.txt");
    // The disk has report.pdf and "report 2.pdf" by now, and this call does look there, unlike the
    // sample above that returned the plain name.
    EXPECT_EQ(uniqueDestination(base + "/report.pdf"), base + "/report 3.pdf");
}

TEST(Destinations, ExhaustedNumberingGivesTenThousandUntested)
{
    PathReservations reserved;
    reserved.insert("/f/a.txt");
    // With the plain name, 9999 paths are taken, and 10000 is the number that follows.
    for (int n = 2; n <= 9999; ++n)
        reserved.insert(QStringLiteral("/f/a %1.txt").arg(n));
    EXPECT_EQ(uniqueSamplePath("/f/a.txt", reserved), QStringLiteral("/f/a 10000.txt"));
}

// A file already where its rule files it (Downloads watched with its subfolders) must stay
// put, not become "name 2.ext", then "name 2 2.ext", pass after pass.
TEST(Destinations, AFileAlreadyAtItsTargetKeepsItsPath)
{
    TestTree tree;
    const QString filed = tree.folder("Downloads/Vellomar/Images");
    const QString pdfs = tree.folder("Downloads/Vellomar/PDFs");
    const QString inPlace = tree.file("Downloads/Vellomar/Images/cat.jpg");
    const QString numbered = tree.file("Downloads/Vellomar/PDFs/bill 2.pdf");
    // With bill.pdf present, "bill 2.pdf" looks like the result of numbering. It must still count
    // as already filed and not be numbered once more.
    tree.file("Downloads/Vellomar/PDFs/bill.pdf");
    const QString dated = tree.file("Sorted/2023/07/x.txt", "x", kJuly9);

    EXPECT_EQ(destinationOf(FileRuleAction::moveToFolder(filed), candidateAt(inPlace)), inPlace);
    EXPECT_EQ(destinationOf(FileRuleAction::sortIntoPattern(tree.path("Downloads/Vellomar"), "PDFs"), candidateAt(numbered)),
              numbered);
    EXPECT_EQ(destinationOf(FileRuleAction::sortIntoYearMonth(tree.path("Sorted")), candidateAt(dated, kJuly9)), dated);
    // Reached through a path written differently, it is still the same place.
    EXPECT_EQ(destinationOf(FileRuleAction::moveToFolder(filed), candidateAt(tree.path("Downloads/./Vellomar/Images/cat.jpg"))),
              inPlace);
    // Another file of the same name is still numbered.
    EXPECT_EQ(destinationOf(FileRuleAction::moveToFolder(filed), candidateAt(tree.path("Downloads/cat.jpg"))),
              filed + "/cat 2.jpg");
    // The second argument names the file's present path. Being taken by the file itself doesn't
    // count, so no number is added.
    EXPECT_EQ(uniqueDestination(inPlace, inPlace), inPlace);
}

// A rename pattern with {name} must not rename its own result at every pass.
TEST(Destinations, ANameAlreadyInTheRenameFormIsKept)
{
    TestTree tree;
    const auto rename = FileRuleAction::rename("{name} {yyyy}-{MM}-{dd}.{ext}");
    // Expanding the pattern plainly would take "photo 2023-07-09" as {name} and add the date a
    // second time. The name has to be recognised as a result of this pattern for this file's date.
    const QString renamed = tree.file("in/photo 2023-07-09.jpg", "x", kJuly9);
    EXPECT_EQ(destinationOf(rename, candidateAt(renamed, kJuly9)), renamed);
    // The same form with another date is not this file's form: renamed again.
    const QString otherDate = tree.file("in/photo 2022-01-01.jpg", "x", kJuly9);
    // The date in the name isn't the file's own, so the whole of "photo 2022-01-01" is taken as
    // {name} and July 9 is added after it.
    EXPECT_EQ(destinationOf(rename, candidateAt(otherDate, kJuly9)), tree.path("in/photo 2022-01-01 2023-07-09.jpg"));
    // {name} more than once, and literal text that looks like a wildcard.
    const QString twice = tree.file("in/a-[b]-a-[b]*.txt", "x", kJuly9);
    // Here {name} is "a-[b]" in both places. The brackets and the star must be matched as plain
    // characters for the name to be recognised.
    EXPECT_EQ(destinationOf(FileRuleAction::rename("{name}-{name}*.{ext}"), candidateAt(twice, kJuly9)), twice);
    const QString plain = tree.file("in/ab.txt", "x", kJuly9);
    // Read as a wildcard, the star would match nothing and "ab.txt" would pass as already renamed.
    // As a plain character it is absent, so the file is renamed.
    EXPECT_EQ(destinationOf(FileRuleAction::rename("{name}*.{ext}"), candidateAt(plain, kJuly9)), tree.path("in/ab*.txt"));
    const QString same = tree.file("in/fixed.txt");
    EXPECT_EQ(destinationOf(FileRuleAction::rename("fixed.txt"), candidateAt(same)), same);
}

// Paths are stored as typed and patterns come from imports: nothing may land outside the
// folder a rule names, or be resolved against the working directory.
TEST(Destinations, PatternsAndPathsCannotEscapeTheirFolder)
{
    TestTree tree;
    const QString base = tree.folder("base");
    const FileCandidate file = candidateAt(tree.path("in/file.txt"));
    // Folder parts "." and ".." are dropped, not followed: "../../x/./.." leaves just x. A part
    // with a NUL becomes "untitled" as a whole. In a rename, a slash turns into "-", so the file
    // stays in its folder, and a name that is only dots after trimming becomes "untitled". An
    // empty or relative folder gives no destination at all.
    const struct {
        const char *label;
        FileRuleAction action;
        std::optional<QString> expected;
    } cases[] = {
        {"dot-dot folder parts", FileRuleAction::sortIntoPattern(base, "../../x/./.."), base + "/x/file.txt"},
        {"dot-dot from a token", FileRuleAction::sortIntoPattern(base, "{foo}/.."), base + "/{foo}/file.txt"},
        {"NUL in a folder part", FileRuleAction::sortIntoPattern(base, QStringLiteral("a") + QChar(0) + "b"),
         base + "/untitled/file.txt"},
        {"rename to dot-dot", FileRuleAction::rename(".."), tree.path("in/untitled")},
        {"rename to dot", FileRuleAction::rename(" . "), tree.path("in/untitled")},
        {"rename with NUL", FileRuleAction::rename(QStringLiteral("x") + QChar(0)), tree.path("in/untitled")},
        {"rename across folders", FileRuleAction::rename("../{name}.{ext}"), tree.path("in/..-file.txt")},
        {"empty folder", FileRuleAction::moveToFolder(""), std::nullopt},
        {"relative folder", FileRuleAction::copyToFolder("Filed"), std::nullopt},
        {"relative base", FileRuleAction::sortIntoYearMonth("./Sorted"), std::nullopt},
        {"relative pattern base", FileRuleAction::sortIntoPattern("base", "{ext}"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(destinationOf(c.action, file), c.expected);
    }
}

TEST(Destinations, ExpandedPatterns)
{
    const FileCandidate photo = candidateAt("/in/photo.JPG", kJuly9);
    EXPECT_EQ(expandPattern("{name} {yyyy}-{MM}-{dd}.{ext}", photo, kNow, false), QStringLiteral("photo 2023-07-09.jpg"));
    // The last argument chooses folder rules: slashes separate parts and each part is trimmed, so
    // " {MM}: " gives "07:" and then "07-".
    EXPECT_EQ(expandPattern(" {yyyy} / {MM}: ", photo, kNow, true), QStringLiteral("2023/07-"));
    EXPECT_EQ(expandPattern("///", photo, kNow, true), QString());
    // A name can't be empty, so a pattern with nothing to fill it gives "untitled". A folder
    // pattern may expand to nothing, as the line above shows, and then adds no folder.
    EXPECT_EQ(expandPattern("{ext}", candidateAt("/in/README"), kNow, false), QStringLiteral("untitled"));
    EXPECT_EQ(expandPattern("{name}", candidateAt("/in/archive.tar.gz"), kNow, false), QStringLiteral("archive.tar"));
}
