#pragma once

#include "quarantine/QuarantineBrowserModel.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vellomar::quarantine {

// The Quarantine header's controls row ("quarantineControlsRow"): the source picker with its
// counts, the search field, the sort picker and direction, and the display mode picker. It
// comes in three variants, widest first, and the widest that fits is chosen; when even the
// narrowest does not fit beside the source picker, the picker takes a line of its own. The row
// only reports what the person chose; the screen decides. Main thread.
class QuarantineControlsRow final : public QWidget {
    Q_OBJECT
public:
    QuarantineControlsRow(QuarantineSourceFilter filter, QuarantineSortKey sortKey, QuarantineDisplayMode mode,
                          QWidget *parent);

    // The counts beside each source and the sort shown.
    void showState(const SourceCounts &counts, QuarantineSortKey sortKey, bool ascending);
    void setSourceFilter(QuarantineSourceFilter filter);
    void setSearchText(const QString &text);
    void setDisplayMode(QuarantineDisplayMode mode);
    // Picks the variant for `available` points of width.
    void chooseVariant(int available);
    // 0 (widest, labelled sort) to 2 (narrowest).
    [[nodiscard]] int variant() const { return m_variant; }

Q_SIGNALS:
    void sourceFilterChosen(vellomar::quarantine::QuarantineSourceFilter filter);
    void searchTextChanged(const QString &text);
    void sortKeyChosen(vellomar::quarantine::QuarantineSortKey key);
    void sortDirectionToggled();
    void displayModeChosen(vellomar::quarantine::QuarantineDisplayMode mode);

private:
    int m_variant = 0;
    std::array<QAbstractButton *, 4> m_sourceButtons{};
    QLineEdit *m_search = nullptr;
    QLabel *m_sortLabel = nullptr;
    QComboBox *m_sortPicker = nullptr;
    QToolButton *m_sortDirection = nullptr;
    QButtonGroup *m_modeButtons = nullptr;
    QWidget *m_sourcePicker = nullptr;
    QBoxLayout *m_sourceLine = nullptr;
    QBoxLayout *m_controlsLine = nullptr;
};

} // namespace vellomar::quarantine
