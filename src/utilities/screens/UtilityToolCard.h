#pragma once

#include "utilities/UtilityModels.h"
#include "utilities/screens/UtilityPaneParts.h"

namespace vellomar::utilities {

// One tool of the left column: its symbol, title and subtitle on a rounded card that is
// tinted while the tool is shown. A button; its identifier is the tool's card identifier.
class UtilityToolCard final : public RowButton {
    Q_OBJECT
public:
    explicit UtilityToolCard(UtilityKind kind, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(UtilityToolCard)

    [[nodiscard]] UtilityKind kind() const { return m_kind; }
    void setShown(bool shown);
    [[nodiscard]] bool isShown() const { return m_shown; }

protected:
    void paintBackground(QPainter &painter, bool hovered) override;

private:
    UtilityKind m_kind;
    bool m_shown = false;
};

} // namespace vellomar::utilities
