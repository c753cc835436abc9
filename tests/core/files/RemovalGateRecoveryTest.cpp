// A permanent deletion renames the file aside before it checks and removes it. A kill in
// between used to leave a hidden full-size copy for ever; the gate's journal notes the aside
// first, and the next start settles it.
#include "core/files/GateJournal.h"
#include "core/files/RemovalGate.h"

#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/Mounts.h"
#include "support/FaultPlan.h"

#include "QuarantineTestSupport.h"
#include "RemovalGateTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace vellomar;
using namespace vellomar::core;
using gate_test::GateWorld;
using gate_test::saveOver;
using quarantine_test::readFile;
using quarantine_test::writeFile;
using Kind = RemovalOutcome::Kind;

namespace {

QStringList hiddenAsides(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".vellomar-delete-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

int notedSteps()
{
    const auto steps = GateJournal().steps();
    EXPECT_TRUE(steps.ok());
    return steps.ok() ? int(steps.value().size()) : -1;
}

bool isAside(const QString &path) { return path.contains(QStringLiteral("/.vellomar-delete-")); }

} // namespace

// The deletion stops right after the rename, as a kill would leave it: the removal and the
// put-back of the aside fail through the seam. The next start removes what is still the file
// the user chose to delete, and puts back anything else.
TEST(RemovalGateRecovery, WhatAnInterruptedDeletionSetAsideIsSettledAtTheNextStart)
{
    const struct {
        const char *name;
        QString entry;           // relative, made by `make`
        std::function<void(GateWorld &)> make;
        int failRemovalFrom = 1; // the n-th removal inside the aside fails, and every one after
        bool saveOverFirst = false;
        bool takeNameMeanwhile = false;
        QStringList expected; // what the folder holds after the start, besides nothing hidden
    } cases[] = {
        {"a file still as checked", QStringLiteral("doc.txt"),
         [](GateWorld &w) { w.file(QStringLiteral("doc.txt"), "the old draft"); }, 1, false, false, {}},
        {"a folder partly removed", QStringLiteral("album"),
         [](GateWorld &w) {
             for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
                 w.file(QStringLiteral("album/") + QLatin1String(name), name);
         },
         2, false, false, {}},
        {"a newer version saved meanwhile", QStringLiteral("doc.txt"),
         [](GateWorld &w) { w.file(QStringLiteral("doc.txt"), "the old draft"); }, 1, true, false, {QStringLiteral("doc.txt")}},
        {"a newer version whose name was taken meanwhile", QStringLiteral("doc.txt"),
         [](GateWorld &w) { w.file(QStringLiteral("doc.txt"), "the old draft"); }, 1, true, true,
         {QStringLiteral("doc-restored-1.txt"), QStringLiteral("doc.txt")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GateWorld world;
        c.make(world);
        const QString path = world.path(c.entry);
        std::atomic<int> removals{0};
        std::atomic<bool> saved{false};
        {
            const platform::ScopedFaultHandler kill([&](platform::FileOperation operation, const QString &on) {
                if (c.saveOverFirst && operation == platform::FileOperation::Rename && on == path && !saved.exchange(true))
                    saveOver(path, "the newer draft");
                if (operation == platform::FileOperation::Remove && isAside(on) && ++removals >= c.failRemovalFrom)
                    return EIO;
                if (operation == platform::FileOperation::Rename && isAside(on))
                    return EIO;
                return 0;
            });
            const RemovalOutcome result = world.gate.deletePermanently({path});
            EXPECT_EQ(result.kind, Kind::failed) << result.message().toStdString();
        }
        // What a kill leaves: a hidden entry, and the note of it.
        EXPECT_EQ(hiddenAsides(world.dir.path()).size(), 1);
        EXPECT_EQ(notedSteps(), 1);
        if (c.takeNameMeanwhile)
            world.file(c.entry, "another file, written since");

        RemovalGate().recoverInterruptedSteps();

        EXPECT_EQ(hiddenAsides(world.dir.path()), QStringList());
        EXPECT_EQ(notedSteps(), 0);
        QStringList left = QDir(world.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        left.removeAll(QStringLiteral("Trash"));
        EXPECT_EQ(left, c.expected);
        if (c.saveOverFirst) {
            EXPECT_EQ(readFile(world.path(c.expected.first())), QByteArray("the newer draft"));
        }
        if (c.takeNameMeanwhile) {
            EXPECT_EQ(readFile(path), QByteArray("another file, written since"));
        }
    }
}

// The journal is a file on disk, so a note may be damaged, stale or planted. A note is acted
// on only when it names a hidden aside the gate made in the original's own folder; any other
// is dropped and the file it names stays as it is.
TEST(RemovalGateRecovery, APlantedNoteNamingAUsersFileLeavesItAlone)
{
    GateWorld world;
    const QString thesis = world.file(QStringLiteral("Documents/thesis.odt"), "a user's thesis");
    const QString hidden = world.file(QStringLiteral("Documents/.vellomar-delete-0123456789abcdef0123456789abcdef"), "a hidden user file");
    const QString linked = world.path(QStringLiteral("Documents/.vellomar-delete-fedcba9876543210fedcba9876543210"));
    ASSERT_TRUE(QFile::link(thesis, linked));
    const auto note = [](const QString &original, const QString &aside, const platform::FileIdentity &checked) {
        GateStep step;
        step.original = original;
        step.aside = aside;
        step.checked = checked;
        ASSERT_TRUE(GateJournal().note(step).ok());
    };
    const platform::FileIdentity thesisIdentity = *platform::fileIdentity(thesis);
    // The user's visible file named as the aside, with its very identity.
    note(world.path(QStringLiteral("Documents/old.odt")), thesis, thesisIdentity);
    // An aside in another folder than the original's.
    note(world.path(QStringLiteral("Pictures/x.jpg")), hidden, *platform::fileIdentity(hidden));
    // A note without the identity that was checked.
    note(world.path(QStringLiteral("Documents/y.odt")), hidden, platform::FileIdentity{});
    // A link in the aside's place, noted with the identity of the file it leads to.
    note(world.path(QStringLiteral("Documents/z.odt")), linked, thesisIdentity);

    RemovalGate().recoverInterruptedSteps();

    EXPECT_EQ(readFile(thesis), QByteArray("a user's thesis"));
    EXPECT_EQ(readFile(hidden), QByteArray("a hidden user file"));
    EXPECT_EQ(notedSteps(), 0);
    // The link is not the file that was checked: it is put back under the noted name, and the
    // file it leads to is untouched.
    EXPECT_TRUE(QFileInfo(world.path(QStringLiteral("Documents/z.odt"))).isSymLink());
    EXPECT_FALSE(platform::entryExists(world.path(QStringLiteral("Documents/old.odt"))));
}

// Many interrupted deletions (a long run of them killed, or notes left by starts that could
// not settle them) are settled with the journal written once: a rewrite per step made a start
// after a long interrupted run wait minutes before the Quarantine loaded.
TEST(RemovalGateRecovery, ManyNotesAreSettledWithOneWriteOfTheJournal)
{
    GateWorld world;
    constexpr int kInterrupted = 12;
    {
        // Each deletion stops after its rename aside, as a kill would leave it.
        const platform::ScopedFaultHandler kill([](platform::FileOperation operation, const QString &on) {
            return (operation == platform::FileOperation::Remove || operation == platform::FileOperation::Rename)
                    && isAside(on)
                ? EIO
                : 0;
        });
        for (int i = 0; i < kInterrupted; ++i)
            EXPECT_FALSE(world.gate.deletePermanently({world.file(QStringLiteral("photo-%1.jpg").arg(i), "a photo")}).ok());
    }
    ASSERT_EQ(hiddenAsides(world.dir.path()).size(), kInterrupted);
    ASSERT_EQ(notedSteps(), kInterrupted);

    const QString journal = GateJournal().path();
    platform::FaultPlan plan;
    RemovalGate().recoverInterruptedSteps();
    int journalWrites = 0;
    for (const auto &[operation, path] : plan.log())
        journalWrites += operation == platform::FileOperation::Write && path == journal ? 1 : 0;

    EXPECT_EQ(journalWrites, 1);
    EXPECT_EQ(notedSteps(), 0);
    EXPECT_EQ(hiddenAsides(world.dir.path()), QStringList());
}

// A move to another drive killed with its source set aside, the copy deleted since and the
// destination's folder left empty. A note naming the mount point that folder lay on settles it
// while something is mounted there (the source comes back); one written without it, or whose
// mount point is not mounted, keeps waiting for the drive, the source hidden meanwhile. The
// mount points are written with the note and read back.
TEST(RemovalGateRecovery, AnEmptyDestinationFolderIsADriveAwayOnlyWhileItsMountPointIsNotMounted)
{
    const struct {
        const char *name;
        bool notedWithMount;
        bool mounted;
        bool settled;
    } cases[] = {
        {"noted with its mount point, mounted", true, true, true},
        {"noted with its mount point, not mounted", true, false, false},
        {"a note written without it", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GateWorld world;
        (void)GateJournal().clear();
        const QString drive = world.path(QStringLiteral("Drive"));
        ASSERT_TRUE(QDir().mkpath(drive));
        bool mounted = true; // while the move ran
        const platform::ScopedMountHandler mounts([&](const QString &folder) -> std::optional<bool> {
            if (folder == platform::resolvedPath(drive))
                return mounted;
            return std::nullopt;
        });
        const QString original = world.file(QStringLiteral("user/clip.mov"), "the only copy");
        GateStep step;
        step.kind = GateStep::Kind::moveAcross;
        step.original = original;
        step.aside = drive + QStringLiteral("/.vellomar-move-0123456789abcdef0123456789abcdef");
        step.destination = drive + QStringLiteral("/clip.mov");
        step.checked = *platform::fileIdentity(original);
        if (c.notedWithMount) {
            step.sourceMount = platform::mountPointOf(original);
            step.destinationMount = platform::mountPointOf(step.destination);
            EXPECT_EQ(step.destinationMount, platform::resolvedPath(drive));
        }
        ASSERT_TRUE(GateJournal().note(step).ok());
        const auto read = GateJournal().steps();
        ASSERT_TRUE(read.ok());
        ASSERT_EQ(read.value().size(), 1);
        EXPECT_EQ(read.value().front(), step);
        const QString aside = platform::leavingSourceName(original);
        ASSERT_TRUE(QFile::rename(original, aside));
        mounted = c.mounted;

        world.gate.recoverInterruptedSteps();

        EXPECT_EQ(notedSteps(), c.settled ? 0 : 1);
        EXPECT_EQ(platform::entryExists(original), c.settled);
        EXPECT_EQ(platform::entryExists(aside), !c.settled);
    }
}
