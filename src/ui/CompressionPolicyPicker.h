#pragma once

#include "compress/CompressionSettings.h"
#include "ui/RoundedPanel.h"

#include <QAbstractButton>
#include <QHash>

class QButtonGroup;
class QLabel;

namespace vellomar::ui {

// What happens to an original once its smaller version is written: one radio row per
// policy. The picker holds a plain value and knows no engine: it shows `policy()` and reports
// a row the user chose with `policyChosen`; bindPolicyPicker ties it to the engine's stored
// setting. Main thread.
class CompressionPolicyPicker final : public RoundedPanel {
    Q_OBJECT

public:
    explicit CompressionPolicyPicker(compress::CompressionOriginalPolicy policy, QWidget *parent = nullptr);

    [[nodiscard]] compress::CompressionOriginalPolicy policy() const { return m_policy; }
    // Shows `policy` as the chosen row; reports nothing.
    void setPolicy(compress::CompressionOriginalPolicy policy);

    [[nodiscard]] QAbstractButton *row(compress::CompressionOriginalPolicy policy) const;

    [[nodiscard]] static QString title(compress::CompressionOriginalPolicy policy);
    // When the space comes back under the policy; the Compress screen's bottom bar shows it too.
    [[nodiscard]] static QString explanation(compress::CompressionOriginalPolicy policy);
    // Orange for the one policy that cannot be undone, else the secondary colour.
    [[nodiscard]] static QColor explanationColor(compress::CompressionOriginalPolicy policy);

Q_SIGNALS:
    // The user chose a row. The picker shows the choice only once setPolicy() confirms it.
    void policyChosen(compress::CompressionOriginalPolicy policy);

private:
    void refresh();

    compress::CompressionOriginalPolicy m_policy;
    QButtonGroup *m_rows;
};

// Ties `picker` to the engine's stored `settings().originalPolicy`: a choice assigns the
// engine's settings (which stores them) and nothing else, and the picker always shows what
// the engine holds, so every picker on screen shows the same choice. A template, so that the
// shared widgets never depend on the compress engine itself.
template <typename Engine>
void bindPolicyPicker(CompressionPolicyPicker *picker, Engine &engine)
{
    picker->setPolicy(engine.settings().originalPolicy);
    QObject::connect(picker, &CompressionPolicyPicker::policyChosen, picker,
                     [picker, &engine](compress::CompressionOriginalPolicy policy) {
                         auto settings = engine.settings();
                         settings.originalPolicy = policy;
                         engine.setSettings(settings);
                         // The engine publishes only real changes; show the stored choice again.
                         picker->setPolicy(engine.settings().originalPolicy);
                     });
    QObject::connect(&engine, &Engine::settingsChanged, picker,
                     [picker, &engine] { picker->setPolicy(engine.settings().originalPolicy); });
}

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
