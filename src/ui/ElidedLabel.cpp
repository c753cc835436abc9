/*
 * Keeps the full text apart from the shortened one QLabel holds, and recomputes the latter when
 * the text, elide mode, font or size changes.
 */
#include "ui/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace vellomar::ui {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_fullText && !QLabel::text().isEmpty())
        return;
    m_fullText = text;
    setToolTip(text);
    refreshElision();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // With the Ignored size policy, a zero minimum width lets layouts shrink the label below its
    // text.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    refreshElision();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refreshElision();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refreshElision();
}

void ElidedLabel::refreshElision()
{
    const int room = contentsRect().width();
    // With no width to fit, the full text is set uncut; the next resize shortens it.
    const QString shown = room > 0 ? fontMetrics().elidedText(m_fullText, m_elideMode, room) : m_fullText;
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

} // namespace vellomar::ui
