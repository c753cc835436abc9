#pragma once

#include "filerules/screens/ConditionDraft.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vellomar::filerules::screens {

// One condition of the rule editor: the kind picker with a remove button, then the value
// editor of the kind. Switching the kind keeps the values typed for the other kinds.
class ConditionRow final : public QWidget {
    Q_OBJECT
public:
    explicit ConditionRow(ConditionDraft draft, QWidget *parent = nullptr);

    [[nodiscard]] const ConditionDraft &draft() const { return m_draft; }
    [[nodiscard]] QComboBox *kindPicker() const { return m_kind; }

Q_SIGNALS:
    void removeRequested(const QUuid &draftID);

private:
    void showValueEditor();

    ConditionDraft m_draft;
    QComboBox *m_kind;
    QComboBox *m_mediaKind;
    QLineEdit *m_text;
    QSpinBox *m_days;
    QLineEdit *m_bytes;
    QLabel *m_scanNote;
    QSpinBox *m_distance;
};

} // namespace vellomar::filerules::screens
