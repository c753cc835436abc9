#pragma once

#include "ui/SectionHelpSheet.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vellomar::app {
class AppState;
}

namespace vellomar::ui {
class CompressionPolicyPicker;
class ElidedLabel;
class UITestProbe;
} // namespace vellomar::ui

namespace vellomar::compress {
class CompressionController;
}

namespace vellomar::compress::screens {

class CompressDropZone;
class CompressQueueList;
class CompressSettingsCard;

// The Compress section: a drop zone, the queue, the photo and video choices, what happens to
// originals, and a bottom bar that runs or stops the engine. Everything shown comes from the
// engine; every change goes to it. Main thread.
class CompressView final : public QWidget {
    Q_OBJECT

public:
    CompressView(app::AppState &state, CompressionController &engine, QWidget *parent = nullptr);

    // The run button: asks first when originals are to be deleted for good.
    void runPressed();
    [[nodiscard]] QMessageBox *confirmation() const { return m_confirmation; }

private:
    QWidget *buildQueueCard(QWidget *parent);
    QWidget *buildOriginalsCard(QWidget *parent);
    QWidget *buildBottomBar();
    void refresh();
    void refreshRows(bool running);
    void refreshAdding();
    void showHelp();
    void confirmPermanentDelete();

    app::AppState &m_state;
    CompressionController &m_engine;

    CompressDropZone *m_dropZone = nullptr;
    QWidget *m_queueCard = nullptr;
    QLabel *m_queueHeadline = nullptr;
    QLabel *m_queueBreakdown = nullptr;
    QPushButton *m_clear = nullptr;
    CompressQueueList *m_list = nullptr;
    // The rows changed since the list was last refreshed, or whether a run goes.
    bool m_rowsChanged = true;
    QTimer m_rowsTimer;
    std::optional<bool> m_rowsRunning;
    // The file names the automation element holds, and the rows they are of: a long queue
    // that grows gets only its new names added.
    QList<QUuid> m_namedIDs;
    QString m_names;
    CompressSettingsCard *m_settingsCard = nullptr;
    ui::CompressionPolicyPicker *m_policyPicker = nullptr;
    ui::UITestProbe *m_queueNames = nullptr;

    QProgressBar *m_progressBar = nullptr;
    QWidget *m_progressRow = nullptr;
    ui::ElidedLabel *m_currentName = nullptr;
    QLabel *m_progressText = nullptr;
    QWidget *m_addingRow = nullptr;
    ui::ElidedLabel *m_addingText = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_stop = nullptr;
    QLabel *m_policyExplanation = nullptr;

    QPointer<QMessageBox> m_confirmation;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
};

} // namespace vellomar::compress::screens
