#include "filerules/screens/PlanRowDelegate.h"

#include <QImage>
#include <QListView>
#include <QTest>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace vellomar::filerules::screens {
namespace {

// The row as the list paints it on screen, for a reason text.
QImage paintedRow(const QString &reason)
{
    QStandardItemModel model;
    auto *item = new QStandardItem;
    item->setData(QStringLiteral("Invoice.pdf"), Qt::AccessibleTextRole);
    item->setData(reason, Qt::ToolTipRole);
    model.appendRow(item);
    QListView list;
    list.setModel(&model);
    list.setItemDelegate(new PlanRowDelegate(&list));
    list.resize(428, 200);
    list.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    return list.viewport()->grab().toImage();
}

// An underscore is a character of the name like any other: a reason that ends in one must
// paint differently from the same reason without it, on its first line and on a wrapped one.
TEST(PlanRowDelegate, UnderscoresInTheReasonArePainted)
{
    const QString longReason = QStringLiteral(
        "Rule \u201CFinance PDFs\u201D \u00B7 Extension is .pdf \u00B7 Name contains \u201Cinvoice\u201D \u00B7 Move to "
        "folder \u2192 /tmp/dest/Downloads/Vellomar/Finance/Invoice_2025-01_ACME");
    for (const QString &withoutIt : {QStringLiteral("Invoice"), QStringLiteral("a"), longReason}) {
        SCOPED_TRACE(withoutIt.toStdString());
        const QImage with = paintedRow(withoutIt + QLatin1Char('_'));
        const QImage without = paintedRow(withoutIt);
        ASSERT_EQ(with.size(), without.size());
        EXPECT_NE(with, without);
    }
}

} // namespace
} // namespace vellomar::filerules::screens
