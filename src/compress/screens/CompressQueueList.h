#pragma once

#include "compress/CompressionModel.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QUuid>

namespace vellomar::compress::screens {

class CompressQueueRow;

// The queue's rows, each after the first below a divider. Only the rows in sight are built
// (and the one holding the focus), so a queue of any length costs what fits the list's height:
// the list grows with its rows up to kMostRowsShown and scrolls beyond, without moving what
// lies below it on the screen. Rows are kept while their file stays in sight, so nothing moves
// under the pointer but what the user moved.
//
// Keyboard: the rows' remove buttons are the list's stops. Tab and Shift-Tab, the arrow keys,
// Page Up, Page Down, Home and End move between them through the whole queue, scrolling the
// row they reach into sight; Tab past either end leaves the list. When the focused row goes
// away (removed), the focus goes to the row that takes its place.
//
// Reads the engine's list in place (`outcomes` must outlive the list) whenever refresh() is
// called. Main thread.
class CompressQueueList final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kMostRowsShown = 8;

    CompressQueueList(const QList<CompressionOutcome> &outcomes, QWidget *parent = nullptr);

    // The engine's rows changed (or whether a run goes, which disables every remove button).
    void refresh(bool running);
    // The height of a row and of the divider above it.
    [[nodiscard]] int rowPitch() const { return m_rowHeight + 1; }
    // Scrolls the least so that row `index` is wholly in sight.
    void scrollToRow(qsizetype index);
    // The rows built now, in queue order.
    [[nodiscard]] QList<CompressQueueRow *> builtRows() const;

Q_SIGNALS:
    void removeRequested(const QUuid &id);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateGeometryForRows();
    void layoutRows();
    [[nodiscard]] CompressQueueRow *takeRow(QList<CompressQueueRow *> &spare);
    [[nodiscard]] qsizetype indexOf(const QUuid &id) const;
    [[nodiscard]] CompressQueueRow *focusedRow() const;
    void focusRow(qsizetype index);
    [[nodiscard]] bool moveFocus(const CompressQueueRow *from, int key);

    const QList<CompressionOutcome> &m_outcomes;
    bool m_running = false;
    int m_rowHeight = 0;
    // Built rows by the file they show, and each one's place in the queue at the last layout.
    QHash<QUuid, CompressQueueRow *> m_rows;
    QHash<QUuid, qsizetype> m_places;
    // Where the focused row was, so the row that takes its place gets the focus when it goes.
    std::optional<qsizetype> m_focusPlace;
};

} // namespace vellomar::compress::screens
