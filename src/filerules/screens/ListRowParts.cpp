#include "filerules/screens/ListRowParts.h"

#include <QFileInfo>
#include <QLayout>
#include <QPushButton>

namespace vellomar::filerules::screens {

QString identifierSuffix(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString displayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QPushButton *makeTextButton(const QString &text, const QString &id, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    if (!id.isEmpty())
        button->setObjectName(id);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    return button;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *child = item->layout()) {
            clearLayout(child);
        }
        delete item;
    }
}

void showRow(QLayout *layout, QWidget *row)
{
    layout->addWidget(row);
    row->show();
}

} // namespace vellomar::filerules::screens
