#pragma once

// What the removal gate's tests share: a private world with its own Trash, and new versions
// saved over a path the way editors save them.
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FaultInjection.h"
#include "platform/Trash.h"

#include "QuarantineTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace vellomar::gate_test {

struct GateWorld {
    QTemporaryDir dir;
    platform::Trash trash{dir.filePath(QStringLiteral("Trash"))};
    core::RemovalGate gate;

    GateWorld() { EXPECT_TRUE(core::QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    QString file(const QString &relative, const QByteArray &contents)
    {
        quarantine_test::writeFile(path(relative), contents);
        return path(relative);
    }
    int trashCount() const { return int(QDir(trash.filesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size()); }
};

// Saves a new version over `path` the way editors do: written beside it, renamed into place.
inline void saveOver(const QString &path, const QByteArray &contents)
{
    quarantine_test::writeFile(path + QStringLiteral(".saving"), contents);
    ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".saving")).constData(), QFile::encodeName(path).constData()), 0);
}

// Saves over `path` from another thread the first time the seam is asked `operation` on it,
// so the new version lands between the gate's check and its act.
class SaveOverAt {
public:
    SaveOverAt(platform::FileOperation operation, const QString &path, QByteArray contents)
        : m_handler([this, operation, path, contents](platform::FileOperation asked, const QString &on) {
              if (asked == operation && on == path && !m_done.exchange(true)) {
                  std::thread writer([&] { saveOver(path, contents); });
                  writer.join();
              }
              return 0;
          })
    {
    }
    [[nodiscard]] bool happened() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    platform::ScopedFaultHandler m_handler;
};

} // namespace vellomar::gate_test
