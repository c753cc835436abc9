#pragma once

#include "quarantine/QuarantineBrowserModel.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vellomar::quarantine {

class QuarantineControlsRow;

// The Quarantine screen's header ("quarantineHeader"): the title and the count line, Select,
// the restore and empty buttons of what is shown (named after the source filter), the help
// button and the controls row below. It reports the clicks; the screen acts. Main thread.
class QuarantineHeader final : public QWidget {
    Q_OBJECT
public:
    // `help` opens the help sheet.
    QuarantineHeader(QuarantineSourceFilter filter, QuarantineSortKey sortKey, QuarantineDisplayMode mode,
                     std::function<void()> help, QWidget *parent);

    struct State {
        QString countLine;
        bool selectMode = false;
        // A bulk run is going: the header's commands wait for it.
        bool busy = false;
        bool anyVisible = false;
        QuarantineSourceFilter filter = QuarantineSourceFilter::all;
    };
    void showState(const State &state);
    [[nodiscard]] QuarantineControlsRow *controls() const { return m_controls; }

Q_SIGNALS:
    void selectModeClicked();
    void restoreAllClicked();
    void emptyClicked();

private:
    QLabel *m_countLine = nullptr;
    QPushButton *m_selectModeButton = nullptr;
    QPushButton *m_restoreAllButton = nullptr;
    QPushButton *m_emptyButton = nullptr;
    QuarantineControlsRow *m_controls = nullptr;
};

} // namespace vellomar::quarantine
