#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vellomar::quarantine {

// The banner over the records when quarantined files have vanished from where they were kept:
// how many, and "Remove from list", which only forgets the rows (the files are already gone).
// The screen shows it while any file is missing. Main thread.
class QuarantineMissingBanner final : public QWidget {
    Q_OBJECT
public:
    explicit QuarantineMissingBanner(QWidget *parent);

    // `busy`: a bulk run is going, so the rows stay until it ends.
    void showMissing(qsizetype count, bool busy);

Q_SIGNALS:
    void removeRequested();

private:
    QLabel *m_message = nullptr;
    QPushButton *m_removeButton = nullptr;
};

} // namespace vellomar::quarantine
