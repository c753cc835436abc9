#pragma once

#include "core/QuarantineRecord.h"

#include <QScrollArea>

#include <QString>

#include <optional>

class QThreadPool;
class QVBoxLayout;

namespace vellomar::quarantine {

class NewestAnswer;
class QuarantineRecordActions;
class RecordActionStrip;

// The detail pane ("quarantineWhyPanel"): the focused record's name and original path, a
// preview of its stored file, its facts (what, when, why, from where, stored where, kept
// instead) and its actions, or "Remove" alone when its file is gone. A vertical scroll area;
// a different record, or a change of the record, builds the content afresh (new preview
// models, scrolled to the top) at once. A photo's Live clip (files to stat, the whole store to
// search) is looked for on a worker and filled in when it answers; its caption's room is kept
// meanwhile, so nothing in the pane moves when a clip turns up. Main thread; `actions` must
// outlive the pane.
class QuarantineDetailPane final : public QScrollArea {
    Q_OBJECT
public:
    // The content is never narrower than `minimumContentWidth` (the gallery's large view asks
    // for more than the side column).
    // A photo's Live clip is looked for on `lookups`, which must outlive the pane.
    QuarantineDetailPane(const QuarantineRecordActions &actions, QThreadPool &lookups, QWidget *parent = nullptr,
                         int minimumContentWidth = 200);

    // Shows `record` at `paneWidth`: the content is that less its 48 points of padding.
    void showRecord(const core::QuarantineRecord &record, bool missing, int paneWidth);
    // The record shown.
    [[nodiscard]] const std::optional<core::QuarantineRecord> &record() const { return m_record; }
    // The action strip of the content shown; null when its record is missing (only "Remove").
    [[nodiscard]] RecordActionStrip *actionStrip() const { return m_strip; }

private:
    // Builds the content of the record given; a photo's Live clip is filled in when found.
    void rebuild();
    [[nodiscard]] QWidget *makePreview(QWidget *parent);
    [[nodiscard]] QWidget *makeFacts(QWidget *parent);

    const QuarantineRecordActions &m_actions;
    NewestAnswer *m_clipLookup = nullptr;
    std::optional<core::QuarantineRecord> m_record;
    bool m_missing = false;
    int m_contentWidth = 0;
    int m_minimumContentWidth;
    RecordActionStrip *m_strip = nullptr;
};

} // namespace vellomar::quarantine
