#pragma once

#include "utilities/UtilityModels.h"
#include "utilities/UtilityOperation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

namespace vellomar::utilities::fixtures {

// Real trees for the utility tests: files of a given size, folders, links and set times.
class TestTree final {
public:
    // Under the test home, so the paths look like a user's.
    TestTree();
    [[nodiscard]] QString root() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString &relative) const;

    // Writes a file of `bytes` bytes (parents made) and returns its path.
    QString file(const QString &relative, int64_t bytes);
    QString folder(const QString &relative);
    // A symbolic link at `relative` to `target`.
    QString link(const QString &relative, const QString &target);

private:
    QTemporaryDir m_dir;
};

// Creates a file of `bytes` bytes at an absolute path, making its parents.
void writeFileOfSize(const QString &path, int64_t bytes);
// Sets the modification (and access) time of a file, folder or link itself.
void setModified(const QString &path, const QDateTime &when);

// Collects progress values as an operation reports them.
struct ProgressLog {
    QList<UtilityProgress> values;
    [[nodiscard]] ProgressSink sink()
    {
        return [this](const UtilityProgress &value) { values.append(value); };
    }
};

// A cancellation test that answers true from its n-th question on (1-based); 0 never.
struct CancelAfter {
    int n = 0;
    int asked = 0;
    [[nodiscard]] CancelTest test()
    {
        return [this] { return n > 0 && ++asked >= n; };
    }
};

[[nodiscard]] inline CancelTest never()
{
    return [] { return false; };
}

} // namespace vellomar::utilities::fixtures

namespace vellomar::utilities {
void PrintTo(const UtilityItem &item, std::ostream *os);
void PrintTo(const UtilityProgress &progress, std::ostream *os);
} // namespace vellomar::utilities
