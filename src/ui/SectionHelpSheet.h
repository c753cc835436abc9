#pragma once

#include "ui/SectionHelpTopic.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPushButton>

#include <functional>

namespace vellomar::ui {

// A screen's help sheet: its title with "Done" (also Return), a divider and the numbered
// topics in a scroll area. 460 wide; 120 + 72 per topic high, at most 520, beyond which
// the list scrolls. A window-modal dialog; the screen opens it with open() and it closes
// with Done. Main thread.
class SectionHelpSheet final : public QDialog {
    Q_OBJECT
public:
    SectionHelpSheet(const QString &title, const QList<SectionHelpTopic> &topics, const QString &accessibilityID,
                     const QString &doneAccessibilityID, QWidget *parent = nullptr);

    [[nodiscard]] static int sheetHeight(qsizetype topicCount);

private:
    QPushButton *m_done;
};

// The "Help" button of a screen (symbol "questionmark.circle" and the text "Help").
class SectionHelpButton final : public QPushButton {
    Q_OBJECT
public:
    SectionHelpButton(const QString &accessibilityID, std::function<void()> action, QWidget *parent = nullptr);
};

// An invisible 1×1 marker that automated runs find by its identifier, the one way a screen
// publishes what only tests read (a probe with a value carries it as its text and accessible
// description). It draws nothing and lets every click through to the element it is on.
class UITestProbe final : public QLabel {
    Q_OBJECT
public:
    UITestProbe(const QString &id, QWidget *element);

    void setValue(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vellomar::ui
