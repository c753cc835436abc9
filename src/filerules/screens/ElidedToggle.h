#pragma once

#include <QCheckBox>

namespace vellomar::filerules::screens {

// A check box whose title is cut short with an ellipsis when the row is narrower than the
// title, so a long rule name never widens the column. The whole title stays the accessible
// name and the tooltip. Main thread only.
class ElidedToggle final : public QCheckBox {
    Q_OBJECT
public:
    ElidedToggle(const QString &text, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ElidedToggle)

    void setFullText(const QString &text);
    [[nodiscard]] const QString &fullText() const { return m_fullText; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshElision();
    [[nodiscard]] QSize hintFor(const QString &text) const;

    QString m_fullText;
};

} // namespace vellomar::filerules::screens
