#pragma once

#include "duplicates/CompareKeyCatcher.h"
#include "duplicates/ComparePair.h"
#include "duplicates/CompareViewport.h"

#include <QFuture>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace vellomar::app {
class AppState;
} // namespace vellomar::app

namespace vellomar::media {
class MediaMetadataCache;
} // namespace vellomar::media

namespace vellomar::duplicates {

class CompareDifferenceStrip;
class ComparePane;
class CompareViewportModel;

// The side-by-side review of near duplicates, one pair at a time: A is the keeper of the
// current review group, B one of its challengers. The user keeps A or B (the other goes to
// the Quarantine), skips, moves between candidates and groups, and zooms both photos
// together, by buttons or keys (1, 2, S, ←→, Alt+←→, Z, Q).
//
// The pair lives in two identifiers that the host keeps, so it survives switching layouts:
// the view derives what it shows from them (ComparePair) and rewrites them to what it shows,
// announcing each change by `selectionChanged`. Every change to the data goes through
// AppState. While a keep or quarantine is under way further ones are ignored and their
// buttons disabled, so a quick double press never moves both files of a pair.
// `state` and `metadata` must outlive the view. Main thread.
class ABCompareView final : public QWidget {
    Q_OBJECT
public:
    ABCompareView(app::AppState &state, media::MediaMetadataCache &metadata, std::optional<QUuid> groupID,
                  std::optional<QUuid> challengerID, QWidget *parent = nullptr);
    ~ABCompareView() override;
    Q_DISABLE_COPY_MOVE(ABCompareView)

    [[nodiscard]] std::optional<QUuid> groupID() const { return m_groupID; }
    [[nodiscard]] std::optional<QUuid> challengerID() const { return m_challengerID; }
    // What the view shows now, derived from the review groups and the two identifiers.
    [[nodiscard]] ComparePair pair() const;
    [[nodiscard]] const CompareViewport &viewport() const;
    void setViewport(const CompareViewport &viewport);
    [[nodiscard]] bool isActionInFlight() const { return m_actionInFlight; }
    [[nodiscard]] CompareKeyCatcher *keyCatcher() const { return m_keyCatcher; }

    // Writes the identifiers of what is shown (both none without review groups).
    void syncSelection();
    void selectGroup(const core::DuplicateGroup &group);
    // Moves by `step` groups or candidates, wrapping both ways.
    void moveGroup(int step);
    void moveChallenger(int step);
    // The next candidate of the group, or the next group after the last one.
    void skip();
    void keepA();
    void keepB();
    void quarantineRest();
    void fitViewport();
    void zoomIn();
    void zoomOut();
    void toggleZoom();
    void focusKeyCatcher();
    void handleKey(CompareKey key);

Q_SIGNALS:
    void selectionChanged();
    // A keep or quarantine has completed and the next pair is chosen.
    void actionFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QWidget *buildHeader();
    [[nodiscard]] QWidget *buildPanes();
    [[nodiscard]] QWidget *buildBottom();
    void setSelection(const std::optional<QUuid> &groupID, const std::optional<QUuid> &challengerID);
    // Runs `action`, ignoring it while another is under way; the pair moves on when it ends.
    void runAction(qsizetype groupIndex, const std::function<QFuture<void>()> &action);
    void finishAction(qsizetype groupIndex);
    [[nodiscard]] bool isGroupListed(const std::optional<QUuid> &groupID) const;
    // The group now at `groupIndex` (the last one past the end), or none without groups.
    void selectGroupAt(qsizetype groupIndex);
    void refresh();
    void refreshZoomControls();
    void refreshRows(const ComparePair &pair);

    app::AppState &m_state;
    media::MediaMetadataCache &m_metadata;
    std::optional<QUuid> m_groupID;
    std::optional<QUuid> m_challengerID;
    CompareViewportModel *m_viewport;
    CompareKeyCatcher *m_keyCatcher;
    bool m_actionInFlight = false;
    // Where the group of the action under way stood: its place in the list when it leaves.
    qsizetype m_actionGroupIndex = 0;
    // What the panes showed last, to return the zoom to fit when B or the keeper changes.
    std::optional<QUuid> m_shownChallengerID;
    std::optional<QUuid> m_shownKeeperID;
    QString m_metadataPairKey;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_pairPage = nullptr;
    QToolButton *m_previousGroup = nullptr;
    QToolButton *m_nextGroup = nullptr;
    QLabel *m_groupPosition = nullptr;
    QLabel *m_groupSummary = nullptr;
    QLabel *m_zoomLevel = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QPushButton *m_zoomToggle = nullptr;
    ComparePane *m_paneA = nullptr;
    ComparePane *m_paneB = nullptr;
    CompareDifferenceStrip *m_strip = nullptr;
    QPushButton *m_keepA = nullptr;
    QPushButton *m_keepB = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_quarantineRest = nullptr;
};

} // namespace vellomar::duplicates
