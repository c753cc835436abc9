#pragma once

#include "ui/RoundedPanel.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

// "Try a sample file": takes a dropped local file (the first of several) or one chosen with
// "Choose file…", and lists the rules that would apply to it. Highlighted while a file drag
// hovers over it.
class SampleDropZone final : public ui::RoundedPanel {
    Q_OBJECT
public:
    explicit SampleDropZone(FileRulesController &rules, QWidget *parent = nullptr);

    void refresh();
    [[nodiscard]] bool isTargeted() const { return m_targeted; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setTargeted(bool targeted);

    FileRulesController &m_rules;
    bool m_targeted = false;
    QLabel *m_subtitle;
    QVBoxLayout *m_rows;
    QPushButton *m_clear;
};

} // namespace vellomar::filerules::screens
