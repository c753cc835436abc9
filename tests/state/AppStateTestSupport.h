#pragma once

#include "automation/AutomatedLaunch.h"
#include "core/files/FolderPanelPresenter.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "state/AppState.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vellomar::testing {
using app::Deferred;

inline void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

template <typename T>
[[nodiscard]] bool waitFor(const QFuture<T> &future, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, timeoutMs);
}

// Stands in for the "Allow Access" panel: answers with a folder (or cancels) and counts.
class FakePanel final : public core::FolderPanelPresenter {
public:
    explicit FakePanel(QStringList answer = {}) : m_answer(std::move(answer)) { core::setFolderPanelPresenter(this); }
    ~FakePanel() override { core::setFolderPanelPresenter(nullptr); }
    QStringList chooseFolders(const core::FolderPanelRequest &) override
    {
        ++shown;
        return m_answer;
    }
    int shown = 0;

private:
    QStringList m_answer;
};

// A fresh world per test: preferences cleared, launch arguments plain, a private folder for
// the user's files and one for the Quarantine store.
class AppStateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A write an earlier test asked for lands before the store is cleared, not after.
        platform::finishPreferenceWrites();
        auto defaults = platform::openAppUserDefaults();
        defaults->clear();
        defaults->sync();
        platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar")});
        ASSERT_TRUE(m_root.isValid());
        userFolder = m_root.path() + QStringLiteral("/user");
        storeFolder = m_root.path() + QStringLiteral("/store");
        QDir().mkpath(userFolder);
    }
    void TearDown() override
    {
        state.reset();
        platform::clearLaunchArgumentsOverride();
    }

    // Makes the state over a store at `storeFolder` and waits for its start-up load.
    app::AppState &makeState(uint64_t settleNanoseconds = 0)
    {
        state = automation::makeAppState(std::make_unique<core::QuarantineStore>(storeFolder), settleNanoseconds);
        QSignalSpy loaded(state.get(), &app::AppState::initialStateLoaded);
        EXPECT_TRUE(loaded.wait(30000));
        return *state;
    }

    [[nodiscard]] QString manifestPath() const { return storeFolder + QStringLiteral("/manifest.json"); }

    [[nodiscard]] QList<core::QuarantineRecord> manifest() const
    {
        auto records = core::QuarantineManifest::read(manifestPath());
        EXPECT_TRUE(records.ok());
        return records.ok() ? records.value() : QList<core::QuarantineRecord>{};
    }

    // The published list, the manifest and the disk tell the same story: the same records,
    // every record's file where it says, and no file in the store without a record.
    void expectAgreement() const
    {
        const auto records = manifest();
        EXPECT_EQ(state->quarantine(), records);
        QSet<QString> recorded;
        for (const auto &record : records) {
            EXPECT_TRUE(QFileInfo::exists(record.quarantinePath)) << record.quarantinePath.toStdString();
            recorded.insert(QFileInfo(record.quarantinePath).absoluteFilePath());
        }
        QDirIterator it(storeFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QFileInfo(it.next()).absoluteFilePath();
            if (QFileInfo(path).fileName() != QLatin1String("manifest.json")) {
                EXPECT_TRUE(recorded.contains(path)) << "stray file in the store: " << path.toStdString();
            }
        }
    }

    [[nodiscard]] core::MediaItem makeItem(const QString &name, const QByteArray &contents) const
    {
        core::MediaItem item;
        item.path = userFolder + QLatin1Char('/') + name;
        writeFile(item.path, contents);
        item.kind = core::MediaKind::audio;
        item.byteSize = contents.size();
        return item;
    }

    // An exact group of files with equal contents, the first one the keeper.
    [[nodiscard]] core::DuplicateGroup makeGroup(const QStringList &names, const QByteArray &contents) const
    {
        core::DuplicateGroup group;
        group.confidence = core::DuplicateConfidence::exact;
        group.kind = core::MediaKind::audio;
        for (const QString &name : names)
            group.items.append(makeItem(name, contents));
        group.keeperID = group.items.first().id;
        return group;
    }

    QTemporaryDir m_root{testHomeDirectory() + QStringLiteral("/fixture-XXXXXX")};
    QString userFolder;
    QString storeFolder;
    std::unique_ptr<app::AppState> state;
};

} // namespace vellomar::testing

namespace vellomar::core {
inline void PrintTo(const QuarantineRecord &record, std::ostream *os)
{
    *os << "QuarantineRecord{" << record.fileName.toStdString() << " at " << record.quarantinePath.toStdString() << "}";
}
} // namespace vellomar::core
