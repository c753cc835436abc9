#pragma once

#include "filerules/FileCandidate.h"
#include "support/TestTree.h"

#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable failures: paths and dates as text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QDateTime &date, std::ostream *os) { *os << date.toString(Qt::ISODateWithMs).toStdString(); }

namespace vellomar::filerules::testing {

// The shared test tree, with the rules tests' way of making a file: small contents by
// default and, when given, a modification time.
class TestTree : public vellomar::testing::TestTree {
public:
    using vellomar::testing::TestTree::file;

    QString file(const QString &relative, const QByteArray &contents = "x",
                 const std::optional<QDateTime> &modified = std::nullopt)
    {
        const QString made = write(relative, contents);
        if (modified)
            vellomar::testing::setModified(made, *modified);
        return made;
    }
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
