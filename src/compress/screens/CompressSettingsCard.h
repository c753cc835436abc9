#pragma once

#include "ui/RoundedPanel.h"

#include <QList>

class QCheckBox;
class QLabel;
class QSlider;

namespace vellomar::compress {
class CompressionController;
}

namespace vellomar::compress::screens {

class SegmentedPicker;

// The Photos and Video choices of the Compress screen. Every control writes the engine's
// settings (which stores them); refresh() shows the stored settings without writing them.
// The controls stay enabled during a run, which keeps the settings it started with.
class CompressSettingsCard final : public ui::RoundedPanel {
    Q_OBJECT

public:
    explicit CompressSettingsCard(CompressionController &engine, QWidget *parent = nullptr);

    void refresh();

private:
    template <typename Change>
    void edit(Change change);

    CompressionController &m_engine;
    SegmentedPicker *m_treatment;
    QLabel *m_treatmentDescription;
    // Shown under "Compress" and under "Just the photo" respectively.
    QList<QWidget *> m_compressOnly;
    QList<QWidget *> m_stillOnly;
    QSlider *m_quality;
    QLabel *m_qualityPercent;
    QLabel *m_qualityDescription;
    SegmentedPicker *m_format;
    QLabel *m_formatDescription;
    QCheckBox *m_livePhoto;
    QCheckBox *m_stripMetadata;
    SegmentedPicker *m_preset;
    QLabel *m_presetDescription;
};

} // namespace vellomar::compress::screens
