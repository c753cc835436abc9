/*
 * Small helpers that adjust a caller's widget through its palette or size policy, or open a dialog
 * on top of it.
 */
#include "ui/ScreenStyle.h"

#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QWidget>

namespace vellomar::ui {

void applyWindowBackground(QWidget *screen)
{
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, color::windowBackground());
    screen->setPalette(palette);
    // A plain child widget does not paint its palette's background unless this is set.
    screen->setAutoFillBackground(true);
}

void presentHelpSheet(QPointer<SectionHelpSheet> &sheet, QWidget *screen, const QString &title,
                      const QList<SectionHelpTopic> &topics, const QString &prefix)
{
    if (sheet)
        return;
    sheet = new SectionHelpSheet(title, topics, prefix + QStringLiteral("HelpSheet"),
                                      prefix + QStringLiteral("HelpDone"), screen);
    // Deletion is what clears the QPointer; a sheet that was merely hidden would make later calls
    // return at the check above.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void keepRoomWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace vellomar::ui
