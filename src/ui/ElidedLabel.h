#pragma once

#include <QLabel>

namespace vellomar::ui {

// A one-line label that never grows its row: a text wider than the room it gets is cut
// short with an ellipsis in the middle, and the whole text stays in `fullText()` and in the
// tooltip. Main thread only.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ElidedLabel)

    void setFullText(const QString &text);
    [[nodiscard]] QString fullText() const { return m_fullText; }
    // Where the dots go when the text is too long; the middle unless set.
    void setElideMode(Qt::TextElideMode mode);

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshElision();

    QString m_fullText;
    Qt::TextElideMode m_elideMode = Qt::ElideMiddle;
};

} // namespace vellomar::ui
