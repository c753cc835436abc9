#pragma once

#include "core/MediaItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellomar::testing {

inline void writeBytes(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

// A smooth picture with a little structure, so that perceptual hashes mean something.
inline QImage gradientImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, ((x + y) * 3) % 256));
    return image;
}

// The widgets named `name` under `root` that are shown (a redraw hides what it drops).
template <typename T = QWidget>
[[nodiscard]] QList<T *> shownChildren(const QWidget *root, const QString &name)
{
    QList<T *> shown;
    for (T *child : root->findChildren<T *>(name))
        if (child->isVisibleTo(const_cast<QWidget *>(root)))
            shown.append(child);
    return shown;
}

[[nodiscard]] inline QString labelText(const QWidget *root, const QString &name)
{
    const auto labels = shownChildren<QLabel>(root, name);
    return labels.isEmpty() ? QString() : labels.first()->text();
}

} // namespace vellomar::testing
