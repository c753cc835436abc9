/*
 * Checks that exchangeFiles swaps two names only if both still hold the files seen earlier. Each
 * case records the identity of both files, may then replace the second or plan a failure, and
 * calls the exchange. Contents and identities afterwards show either a full swap or no change at
 * all.
 */
#include "platform/ExchangeFiles.h"

#include "platform/FileIdentity.h"
#include "support/FaultPlan.h"
#include "support/TestTree.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vellomar::platform;
using vellomar::testing::readFileContents;
using vellomar::testing::TestTree;

// The two names change what they hold only while each holds the version given; a file system
// that refuses (EINVAL, through the seam) and a file saved over since change nothing.
TEST(ExchangeFilesTest, SwapsOnlyTheVersionsGiven)
{
    const struct {
        const char *name;
        bool saveOverSecond;
        int injected;
        int expectedError; // 0: exchanged
    } cases[] = {
        {"both as given", false, 0, 0},
        {"the second saved over since", true, 0, ESTALE},
        {"the file system cannot exchange", false, EINVAL, EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestTree tree;
        const QString first = tree.write(QStringLiteral(".new.tmp"), "new");
        const QString second = tree.write(QStringLiteral("photo.jpg"), "original");
        // Taken before the second file is replaced, so in that case secondSeen describes a file
        // that is no longer at the name.
        const auto firstSeen = fileIdentity(first);
        const auto secondSeen = fileIdentity(second);
        ASSERT_TRUE(firstSeen && secondSeen);
        if (c.saveOverSecond) {
            tree.write(QStringLiteral("saved.tmp"), "saved since");
            // QDir::rename does not replace an existing file, so the original steps aside first.
            // The new file then holds the name with an identity of its own.
            ASSERT_TRUE(QDir().rename(second, tree.path(QStringLiteral("photo.old"))));
            ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("saved.tmp")), second));
        }
        // Created after the setup and anew for each case, so a planned failure meets only the
        // exchange and does not reach the next case.
        FaultPlan plan;
        if (c.injected)
            plan.failOperation(FileOperation::Rename, first, c.injected);

        const Status exchanged = exchangeFiles(first, *firstSeen, second, *secondSeen);

        if (c.expectedError == 0) {
            ASSERT_TRUE(exchanged.ok()) << exchanged.error().message.toStdString();
            EXPECT_EQ(readFileContents(second), QByteArray("new"));
            EXPECT_EQ(readFileContents(first), QByteArray("original"));
            // Equal contents could also come from copying; the identities show that the files
            // themselves changed names.
            EXPECT_TRUE(fileIdentity(second)->isSameFile(*firstSeen));
            EXPECT_TRUE(fileIdentity(first)->isSameFile(*secondSeen));
        } else {
            ASSERT_FALSE(exchanged.ok());
            EXPECT_EQ(exchanged.error().code, c.expectedError);
            // On failure both names keep what they held just before the call, including the
            // version saved since.
            EXPECT_EQ(readFileContents(first), QByteArray("new"));
            EXPECT_EQ(readFileContents(second), c.saveOverSecond ? QByteArray("saved since") : QByteArray("original"));
        }
    }
}
