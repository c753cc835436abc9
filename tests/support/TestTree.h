#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace vellomar::testing {

// A real folder tree for a test, removed with it: files of a size or with contents, folders,
// symbolic links, FIFOs, names that are not UTF-8, and set times. It lies under the test home,
// so its paths look like a user's. Every maker makes the parents it needs and returns the
// full path; a failure fails the test that asked.
class TestTree {
public:
    TestTree();
    [[nodiscard]] QString root() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString &relative) const;

    QString file(const QString &relative, int64_t bytes);
    QString write(const QString &relative, const QByteArray &contents);
    QString folder(const QString &relative);
    // A symbolic link at `relative` to `target` (absolute or relative, as given).
    QString link(const QString &relative, const QString &target);
    // A named pipe: opening it for reading blocks until a writer comes.
    QString fifo(const QString &relative);
    // A file in `folder` (relative) whose name is the raw bytes `name`, which need not be
    // UTF-8. Returns the path's bytes, since a QString cannot always hold them.
    QByteArray rawNamedFile(const QString &folder, const QByteArray &name, const QByteArray &contents);

private:
    QTemporaryDir m_dir;
};

// Creates a file of `bytes` bytes at an absolute path, making its parents.
void writeFileOfSize(const QString &path, int64_t bytes);
// Creates or replaces a file at an absolute path with `contents`, making its parents.
void writeFileContents(const QString &path, const QByteArray &contents);
// Sets the modification (and access) time of a file, folder or link itself.
void setModified(const QString &path, const QDateTime &when);
// Waits until a change made now to `path` would give it a status-change time other than its
// present one: file times come from a coarse clock, so an edit right after the last one can
// keep the same time and pass for no change at all.
void waitUntilChangeTimeWouldDiffer(const QString &path);
// A file's contents; empty when it cannot be read.
[[nodiscard]] QByteArray readFileContents(const QString &path);
// Every file under `root` (paths relative to it) with its contents; a symbolic link is listed
// with its target, so a test sees when one was followed or replaced.
[[nodiscard]] QMap<QString, QByteArray> treeSnapshot(const QString &root);

} // namespace vellomar::testing
