#pragma once

#include "duplicates/CompareViewport.h"

#include <QObject>

namespace vellomar::duplicates {

// The one zoom state of a comparison, shared by both panes and the zoom controls: whoever
// changes it, everyone redraws from `changed`. Main thread.
class CompareViewportModel final : public QObject {
    Q_OBJECT
public:
    explicit CompareViewportModel(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] const CompareViewport &value() const { return m_value; }
    void setValue(const CompareViewport &value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    CompareViewport m_value;
};

} // namespace vellomar::duplicates
