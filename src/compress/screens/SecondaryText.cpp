/*
 * Makes a wrapping label in the secondary colour; the given parent owns it, and callers that want
 * a single line switch the wrapping off themselves.
 */
#include "compress/screens/SecondaryText.h"

#include <QLabel>

namespace vellomar::compress::screens {

QLabel *makeSecondaryText(const QString &text, ui::TextStyle style, QWidget *parent, double opacity)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::textStyleFont(style));
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::cssColor(ui::color::withOpacity(ui::color::secondary(), opacity))));
    return label;
}

} // namespace vellomar::compress::screens
