/*
 * Creates its banners once, in the constructor, and keeps neither the items nor pointers to the
 * banners, so showing a changed permission state takes a new list.
 */
#include "ui/PermissionGuidanceList.h"

#include "ui/PermissionGuidanceBanner.h"

#include <QVBoxLayout>

namespace vellomar::ui {

PermissionGuidanceList::PermissionGuidanceList(const QList<PermissionGuidanceItem> &items, QColor accentColor,
                                               QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // With no margins, a list whose items are all granted asks for no room.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const PermissionGuidanceItem &item : items) {
        if (item.isGranted)
            continue;
        // The list owns the banners as their parent. An item with id "camera" is found as
        // "permissionGuidance-camera".
        layout->addWidget(new PermissionGuidanceBanner(item.title, item.message, item.primaryButtonTitle,
                                                       item.primaryAction, PermissionGuidanceBanner::Style::warning,
                                                       accentColor, QStringLiteral("permissionGuidance-") + item.id,
                                                       this));
    }
}

} // namespace vellomar::ui
