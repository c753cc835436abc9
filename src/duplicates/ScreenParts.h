#pragma once

#include "core/MediaItem.h"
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

class GroupCardList;
class GroupsEmptyPage;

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

// The refresh the Exact and Review screens share: `subtitle` gets its new text and `list` its
// groups, and `screen`'s layout is settled at once. Then, when no group is left, `emptyPage`
// is brought up to date (offering a scan while the library is empty).
void showGroups(QWidget &screen, GroupCardList &list, QLabel &subtitle, const QString &subtitleText,
                const QList<core::DuplicateGroup> &groups, GroupsEmptyPage &emptyPage, bool libraryEmpty);
// The empty page alone, for a change of the library: only while no group is left.
void refreshEmptyPage(GroupsEmptyPage &emptyPage, bool noGroups, bool libraryEmpty);

} // namespace vellomar::duplicates
