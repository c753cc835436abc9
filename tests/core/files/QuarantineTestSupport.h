#pragma once

#include "core/QuarantineRecord.h"
#include "core/files/FolderPanelPresenter.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vellomar::quarantine_test {

// A temporary folder that exists, or the test stops before using it. QTemporaryDir gives an
// empty path when the folder cannot be made (a full disk), every filePath() is then empty too,
// and to QDir an empty path is the working directory: QDir(path).removeRecursively() would
// remove the test binary's own folder. Thrown from a fixture or a test body, gtest fails the
// test and goes on with the next.
class MadeTemporaryDir : public QTemporaryDir {
public:
    MadeTemporaryDir()
    {
        if (!isValid())
            throw std::runtime_error("could not make a temporary folder: " + errorString().toStdString());
    }
};

// Answers every folder panel with `answer` and remembers what it was asked.
class FakePresenter final : public core::FolderPanelPresenter {
public:
    QStringList answer;
    QList<core::FolderPanelRequest> requests;
    QStringList chooseFolders(const core::FolderPanelRequest &request) override
    {
        requests.append(request);
        return answer;
    }
};

inline void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Every regular file under `root` (paths relative to it) with its contents; symbolic links
// are listed with their target so a test sees when one is followed.
inline QMap<QString, QByteArray> snapshot(const QString &root, const QStringList &skipNames = {})
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (skipNames.contains(info.fileName()))
            continue;
        const QString relative = QDir(root).relativeFilePath(path);
        files.insert(relative, info.isSymLink() ? QByteArray("link->") + info.symLinkTarget().toUtf8() : readFile(path));
    }
    return files;
}

} // namespace vellomar::quarantine_test

namespace vellomar::core {
inline void PrintTo(const QuarantineRecord &record, std::ostream *os)
{
    *os << "QuarantineRecord{" << record.fileName.toStdString() << ", at " << record.quarantinePath.toStdString()
        << ", from " << record.originalPath.toStdString() << "}";
}
} // namespace vellomar::core

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
