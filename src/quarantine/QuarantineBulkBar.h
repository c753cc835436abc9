#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace vellomar::quarantine {

// The selection bar ("quarantineBulkBar"): the count, "Select all", "Restore",
// "Move to Folder…", "Delete", "Clear" and a menu with "Open with Default App". It acts on
// every selected record; those the search or the source filter hides are named in the count,
// so no action surprises with records nobody sees. While a bulk operation runs every control
// but "Clear" is disabled. The screen performs the actions. Main thread.
class QuarantineBulkBar final : public QWidget {
    Q_OBJECT
public:
    explicit QuarantineBulkBar(QWidget *parent = nullptr);

    // `selected`: every selected record; `hidden`: those of them not visible. The bar's
    // accessibility value is `selected`.
    void update(qsizetype selected, qsizetype hidden, bool anyVisible, bool busy);

    [[nodiscard]] QString countText() const;

Q_SIGNALS:
    void selectAllRequested();
    void restoreRequested();
    void moveRequested();
    void deleteRequested();
    void clearRequested();
    void openRequested();

private:
    QLabel *m_count = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_move = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_clear = nullptr;
    QToolButton *m_menu = nullptr;
};

} // namespace vellomar::quarantine
