#pragma once

#include "settings/SettingsCard.h"

class QLabel;
class QPushButton;

namespace vellomar::ui {
class ElidedLabel;
}

namespace vellomar::app {
class AppState;
}

namespace vellomar::settings {

// "Quarantine folder": where new quarantines go, with Reveal, Choose…, Use Vellomar's folder,
// the unavailable and inside-a-scanned-folder warnings, and the move of existing records.
class QuarantineFolderCard final : public SettingsCard {
    Q_OBJECT
public:
    QuarantineFolderCard(app::AppState &state, QWidget *parent = nullptr);
    void refresh() override;

    // Whether `folder` is, or lies below, one of `scannedFolders` ("Pictures2" is not below
    // "Pictures"; everything is below "/").
    [[nodiscard]] static bool isInsideScannedFolder(const std::optional<QString> &folder,
                                                    const QStringList &scannedFolders);
    // "Move N file(s) here" or "… back to Vellomar’s folder".
    [[nodiscard]] static QString moveExistingTitle(qsizetype recordCount, bool folderConfigured);

private:
    void chooseFolder();
    void moveExisting();

    app::AppState &m_state;
    QLabel *m_symbol;
    ui::ElidedLabel *m_value;
    QPushButton *m_reveal;
    QPushButton *m_reset;
    QLabel *m_unavailable;
    QLabel *m_inside;
    QWidget *m_moveRow;
    QPushButton *m_move;
};

// "Scan index": how many entries the hash cache holds, and "Clear index".
class ScanIndexCard final : public SettingsCard {
    Q_OBJECT
public:
    ScanIndexCard(app::AppState &state, QWidget *parent = nullptr);
    void refresh() override;

private:
    app::AppState &m_state;
    QLabel *m_explanation;
};

// "Data": what self-cleaning does, and "Clear all Vellomar data…" behind a confirmation.
class DataCard final : public SettingsCard {
    Q_OBJECT
public:
    DataCard(app::AppState &state, QWidget *parent = nullptr);

private:
    void confirmClearAll();

    app::AppState &m_state;
};

} // namespace vellomar::settings
