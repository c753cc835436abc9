#pragma once

#include "filerules/screens/ConditionDraft.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace vellomar::filerules::screens {

class NumberStepper;

// One condition of the rule editor: the kind picker with a remove button, then the value
// editor of the kind. Switching the kind keeps the values typed for the other kinds.
class ConditionRow final : public QWidget {
    Q_OBJECT
public:
    explicit ConditionRow(ConditionDraft draft, QWidget *parent = nullptr);

    [[nodiscard]] const ConditionDraft &draft() const { return m_draft; }
    [[nodiscard]] QComboBox *kindPicker() const { return m_kind; }
    [[nodiscard]] NumberStepper *daysStepper() const { return m_days; }
    [[nodiscard]] NumberStepper *distanceStepper() const { return m_distance; }

Q_SIGNALS:
    void removeRequested(const QUuid &draftID);

private:
    void showValueEditor();
    void setSharedNumber(int64_t number);

    ConditionDraft m_draft;
    QComboBox *m_kind;
    QComboBox *m_mediaKind;
    QLineEdit *m_text;
    NumberStepper *m_days;
    QLineEdit *m_bytes;
    QLabel *m_scanNote;
    NumberStepper *m_distance;
};

} // namespace vellomar::filerules::screens
