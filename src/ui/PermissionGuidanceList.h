#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace vellomar::ui {

// One permission the guidance list may show.
struct PermissionGuidanceItem {
    QString id;
    QString title;
    QString message;
    bool isGranted = false;
    QString primaryButtonTitle;
    std::function<void()> primaryAction;
};

// A column of warning banners, one for each item not granted, in order ("permissionGuidance-<id>");
// granted items show nothing.
class PermissionGuidanceList final : public QWidget {
    Q_OBJECT
public:
    explicit PermissionGuidanceList(const QList<PermissionGuidanceItem> &items, QColor accentColor = QColor(255, 149, 0),
                                    QWidget *parent = nullptr);
};

} // namespace vellomar::ui
