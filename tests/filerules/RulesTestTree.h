#pragma once

#include "filerules/FileCandidate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable failures: paths and dates as text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QDateTime &date, std::ostream *os) { *os << date.toString(Qt::ISODateWithMs).toStdString(); }

namespace vellomar::filerules::testing {

// A real folder tree made in the test's temporary folder.
class TestTree {
public:
    [[nodiscard]] QString root() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QString folder(const QString &relative) const
    {
        const QString made = path(relative);
        EXPECT_TRUE(QDir().mkpath(made));
        return made;
    }

    QString file(const QString &relative, const QByteArray &contents = "x",
                 const std::optional<QDateTime> &modified = std::nullopt) const
    {
        const QString made = path(relative);
        QDir().mkpath(made.left(made.lastIndexOf(QLatin1Char('/'))));
        QFile out(made);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
        // Written out first, so that the flush on close does not stamp the time again.
        EXPECT_TRUE(out.flush());
        if (modified) {
            EXPECT_TRUE(out.setFileTime(*modified, QFileDevice::FileModificationTime));
        }
        out.close();
        return made;
    }

    // A symbolic link at `relative` to `target` (the order of the utilities' tree too).
    QString link(const QString &relative, const QString &target) const
    {
        const QString made = path(relative);
        EXPECT_TRUE(QFile::link(target, made));
        return made;
    }

private:
    QTemporaryDir m_dir;
};

// A candidate built in memory, for tests of matching and destinations.
inline FileCandidate candidateAt(const QString &path, const std::optional<QDateTime> &modified = std::nullopt)
{
    FileCandidate candidate;
    candidate.path = path;
    candidate.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = candidate.fileName.lastIndexOf(QLatin1Char('.'));
    candidate.fileExtension = dot > 0 ? candidate.fileName.mid(dot + 1).toLower() : QString();
    candidate.kind = core::classify(path);
    candidate.modifiedAt = modified;
    return candidate;
}

} // namespace vellomar::filerules::testing
