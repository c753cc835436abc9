#pragma once

#include "ui/ScreenStyle.h"
#include "ui/SectionHelpTopic.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vellomar::ui {
class SectionHelpSheet;
} // namespace vellomar::ui

namespace vellomar::app {
}

namespace vellomar::duplicates {

// Pieces the Library, Exact and Review screens share. Main thread only.

// The bordered-prominent look: accent fill, white semibold title.
void styleProminentButton(QPushButton *button);

// A label in the large-title style, bold.
[[nodiscard]] QLabel *makeScreenTitle(const QString &text, QWidget *parent);
// A label in the body style and the secondary colour.
[[nodiscard]] QLabel *makeScreenSubtitle(QWidget *parent);

// The row above an empty state: flexible space, then the help button, with 24 points at
// the sides and 16 on top.
[[nodiscard]] QLayout *makeHelpRow(QWidget *helpButton);

using ui::applyWindowBackground;

// The screen's outer column on the window background, without margins or spacing.
[[nodiscard]] QVBoxLayout *makeScreenLayout(QWidget *screen);

// The header of a group screen: a row whose left column holds the title over the subtitle
// (named `subtitleObjectName`); callers add lines under the subtitle and controls on the right.
struct ScreenHeader {
    QWidget *widget = nullptr;
    QHBoxLayout *row = nullptr;
    QVBoxLayout *titles = nullptr;
    QLabel *subtitle = nullptr;
};
[[nodiscard]] ScreenHeader makeScreenHeader(const QString &title, const QString &subtitleObjectName);

using ui::presentHelpSheet;

} // namespace vellomar::duplicates
