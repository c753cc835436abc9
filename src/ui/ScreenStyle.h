#pragma once

#include "ui/SectionHelpTopic.h"

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace vellomar::ui {

class SectionHelpSheet;

// Looks every section's screens share. Main thread only.

// Paints the screen with the window background colour.
void applyWindowBackground(QWidget *screen);

// Keeps the room of `widget` in its layout while it hides: a part that comes and goes with
// work a click started must not move what is around it, under the pointer.
void keepRoomWhenHidden(QWidget *widget);

// Opens a screen's help sheet as a window-modal dialog unless it is open already; the
// pointer is cleared when the sheet closes, which is the screen's "help shown" state.
void presentHelpSheet(QPointer<SectionHelpSheet> &sheet, QWidget *screen, const QString &title,
                      const QList<SectionHelpTopic> &topics, const QString &prefix);

} // namespace vellomar::ui
