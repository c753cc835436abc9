#pragma once

#include "compress/CompressionSettings.h"
#include "ui/RoundedPanel.h"

#include <QAbstractButton>
#include <QHash>

class QButtonGroup;
class QLabel;

namespace vellomar::compress {
class CompressionController;
}

namespace vellomar::ui {

// What happens to an original once its smaller version is written: one radio row per
// policy, bound to the engine's stored `settings.originalPolicy`. Choosing a row assigns
// the engine's settings (which stores them) and nothing else; the selection always follows
// the engine, so every picker on screen shows the same choice. Main thread.
class CompressionPolicyPicker final : public RoundedPanel {
    Q_OBJECT

public:
    explicit CompressionPolicyPicker(compress::CompressionController &engine, QWidget *parent = nullptr);

    [[nodiscard]] QAbstractButton *row(compress::CompressionOriginalPolicy policy) const;

    [[nodiscard]] static QString title(compress::CompressionOriginalPolicy policy);
    // When the space comes back under the policy; the Compress screen's bottom bar shows it too.
    [[nodiscard]] static QString explanation(compress::CompressionOriginalPolicy policy);
    // Orange for the one policy that cannot be undone, else the secondary colour.
    [[nodiscard]] static QColor explanationColor(compress::CompressionOriginalPolicy policy);

private:
    void choose(compress::CompressionOriginalPolicy policy);
    void refresh();

    compress::CompressionController &m_engine;
    QButtonGroup *m_rows;
};

// One row of the picker: the whole rectangle takes clicks and keyboard focus; checked marks
// the chosen policy for assistive tools.
class CompressionPolicyRow final : public QAbstractButton {
    Q_OBJECT

public:
    CompressionPolicyRow(compress::CompressionOriginalPolicy policy, QWidget *parent = nullptr);

    // The symbol, the title weight and the tint follow the checked state.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_symbol;
    QLabel *m_title;
};

} // namespace vellomar::ui
