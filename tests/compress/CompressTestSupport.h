#pragma once

#include "compress/CompressionController.h"
#include "media/MediaFixtures.h"
#include "platform/AppPaths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include <ostream>

// Failures show text, not UTF-16 code units.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vellomar::compress::testing {

// A fresh folder inside the test home, so new files, the scratch folder and the Trash all sit
// on one file system as they usually do.
inline std::unique_ptr<QTemporaryDir> makeFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(vellomar::testing::testHomeDirectory() + QStringLiteral("/fx-XXXXXX"));
    EXPECT_TRUE(folder->isValid());
    return folder;
}

// A scratch folder where a run's encoder writes: inside Vellomar's private temporary folder.
inline std::unique_ptr<QTemporaryDir> makeScratchFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(vellomar::platform::privateTempDirectory() + QStringLiteral("/fx-XXXXXX"));
    EXPECT_TRUE(folder->isValid());
    return folder;
}

// A photo-like JPEG that re-encodes smaller at the default quality.
inline QString writePhoto(const QString &path, int width = 320, int height = 240, int quality = 98)
{
    EXPECT_TRUE(media::testing::writeImage(path, media::testing::detailedImage(width, height), "jpeg", quality));
    return path;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline CompressionSettings settingsWith(CompressionOriginalPolicy policy,
                                        PhotoTreatment treatment = PhotoTreatment::compress)
{
    CompressionSettings settings;
    settings.originalPolicy = policy;
    settings.photoTreatment = treatment;
    return settings;
}

// Runs the queue and waits for its end; false when it never ended.
inline bool runToEnd(CompressionController &controller)
{
    QSignalSpy finished(&controller, &CompressionController::runFinished);
    controller.run();
    return finished.wait(120000);
}

inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace vellomar::compress::testing
