#pragma once

#include "settings/SettingsCard.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;

namespace vellomar::app {
class AppState;
}

namespace vellomar::settings {

// "Exact duplicates": the auto-quarantine switch bound to AppState::autoCleanExact.
class ExactDuplicatesCard final : public SettingsCard {
    Q_OBJECT
public:
    ExactDuplicatesCard(app::AppState &state, QWidget *parent = nullptr);
    void refresh() override;

private:
    app::AppState &m_state;
    QCheckBox *m_toggle;
};

// "Scan performance": the speed segments and how many files each hashes at once on this
// computer (`processorCount` is asked at every redraw).
class ScanPerformanceCard final : public SettingsCard {
    Q_OBJECT
public:
    ScanPerformanceCard(app::AppState &state, std::function<int()> processorCount, QWidget *parent = nullptr);
    void refresh() override;

    // "<description> · <n> worker(s)".
    [[nodiscard]] static QString caption(int speedIndex, int processorCount);

private:
    app::AppState &m_state;
    std::function<int()> m_processorCount;
    QButtonGroup *m_segments;
    QLabel *m_caption;
};

// "File types to scan": "All file types" and one switch per kind; each change stores the
// whole scope. Warns when the scope can find nothing.
class FileTypesCard final : public SettingsCard {
    Q_OBJECT
public:
    FileTypesCard(app::AppState &state, QWidget *parent = nullptr);
    void refresh() override;

private:
    app::AppState &m_state;
    QCheckBox *m_allFiles;
    QList<QCheckBox *> m_kinds;
    QLabel *m_emptyWarning;
};

// "How confidence works": four fixed bullet rows.
class ConfidenceCard final : public SettingsCard {
    Q_OBJECT
public:
    explicit ConfidenceCard(QWidget *parent = nullptr);
};

// "Legal": one button per document, each opening its sheet.
class LegalCard final : public SettingsCard {
    Q_OBJECT
public:
    explicit LegalCard(QWidget *parent = nullptr);
};

// The active processor count of this process (sched_getaffinity), at least 1.
[[nodiscard]] int activeProcessorCount();

} // namespace vellomar::settings
