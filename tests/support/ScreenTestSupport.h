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

#include <memory>
#include <utility>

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

// A screen over the AppState of `StateFixture` (an AppStateFixture): `showView` makes the
// state, then the screen from it and the given arguments, shown at `size`; `find` looks a
// control up by identifier and fails the test when it is missing.
template <typename View, typename StateFixture>
class ScreenFixture : public StateFixture {
protected:
    void TearDown() override
    {
        // The screen goes before the state it shows.
        view.reset();
        StateFixture::TearDown();
    }

    template <typename... Arguments>
    View &showView(QSize size, Arguments &&...arguments)
    {
        this->makeState();
        view = std::make_unique<View>(*this->state, std::forward<Arguments>(arguments)...);
        view->resize(size);
        view->show();
        return *view;
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        T *widget = view->template findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    std::unique_ptr<View> view;
};

} // namespace vellomar::testing
