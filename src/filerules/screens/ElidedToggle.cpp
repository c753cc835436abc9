/*
 * Keeps the whole title apart from the text the check box shows, and works out the shown text anew
 * when the title, width, font or style changes. The size hints come from the whole title and from
 * a lone ellipsis, never from the cut text, so cutting the title does not change the width the
 * layout is asked for.
 */
#include "filerules/screens/ElidedToggle.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace vellomar::filerules::screens {

ElidedToggle::ElidedToggle(const QString &text, QWidget *parent) : QCheckBox(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedToggle::setFullText(const QString &text)
{
    m_fullText = text;
    setAccessibleName(text);
    setToolTip(text);
    refreshElision();
    updateGeometry();
}

QSize ElidedToggle::hintFor(const QString &text) const
{
    // The size a check box with this title asks for (QCheckBox::sizeHint of the shown text).
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = text;
    const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, textSize, this);
}

QSize ElidedToggle::sizeHint() const { return hintFor(m_fullText); }

QSize ElidedToggle::minimumSizeHint() const { return hintFor(QStringLiteral("…")); }

void ElidedToggle::resizeEvent(QResizeEvent *event)
{
    QCheckBox::resizeEvent(event);
    refreshElision();
}

void ElidedToggle::changeEvent(QEvent *event)
{
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refreshElision();
}

void ElidedToggle::refreshElision()
{
    // The room for the title is what the indicator, its spacing and the margins leave.
    const int overhead = sizeHint().width() - fontMetrics().size(Qt::TextShowMnemonic, m_fullText).width();
    // With a full hint of 200, of which the title takes 170, the overhead is 30; at a width of 120
    // the title is cut to fit 90.
    const int room = width() - overhead;
    const QString shown = room > 0 && width() < sizeHint().width()
        ? fontMetrics().elidedText(m_fullText, Qt::ElideRight, room)
        : m_fullText;
    // setText() asks for a new layout, so an unchanged text is not set again.
    if (shown != text())
        setText(shown);
}

} // namespace vellomar::filerules::screens
