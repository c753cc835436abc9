/*
 * Builds the buttons and menus that act on one quarantined record and, in the strip, shows the
 * arrangement of them that its width allows. The constructor builds all three forms as children
 * lying over one another; after that chooseForm only shows one and hides the others, at each
 * resize and show. Each button's handler holds a reference to the shared actions and its own copy
 * of the record, so the actions must outlive the buttons, and a record that changes later needs
 * new ones.
 */
#include "quarantine/RecordActionStrip.h"

#include "quarantine/QuarantineRecordActions.h"
#include "quarantine/QuarantineScreenStyle.h"
#include "ui/Accessibility.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// Zero margins make a row's size hint just its children plus the spacing between them, which is
// the width chooseForm compares with the strip's.
QWidget *makeRow(QWidget *parent, int spacing)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return row;
}

// `row` must already have a layout, as makeRow gives it. It is also the context of the connection,
// so the handler goes when the row does. An empty identifier sets none.
QPushButton *addButton(QWidget *row, const QString &title, const QString &identifier, std::function<void()> action)
{
    auto *button = new QPushButton(title, row);
    makeSmallControl(button);
    if (!identifier.isEmpty())
        ui::setAccessibilityIdentifier(button, identifier);
    QObject::connect(button, &QPushButton::clicked, row, std::move(action));
    row->layout()->addWidget(button);
    return button;
}

void addKeepInstead(QWidget *row, const QuarantineRecordActions &actions, const core::QuarantineRecord &record)
{
    QPushButton *keep = addButton(row, QStringLiteral("Keep this instead"), QStringLiteral("keepInsteadButton"),
                                  [&actions, record] { actions.swapWithKeeper(record); });
    styleAccentButton(keep);
}

void addRestore(QWidget *row, const QuarantineRecordActions &actions, const core::QuarantineRecord &record)
{
    addButton(row, QStringLiteral("Restore"), QStringLiteral("quarantineRestoreButton"),
              [&actions, record] { actions.restore(record); });
}

} // namespace

QToolButton *RecordActionStrip::makeRecordMenuButton(const QuarantineRecordActions &actions,
                                                     const core::QuarantineRecord &record, QWidget *parent)
{
    // The menu is filled once, here, from the record as it is now, and belongs to `parent` rather
    // than to the button.
    auto *menu = new QMenu(parent);
    actions.populateMenu(*menu, record);
    QToolButton *button =
        makeEllipsisMenuButton(QStringLiteral("More actions"), QStringLiteral("quarantineRowMenu"), menu, parent);
    ui::setAccessibilityLabel(button, QStringLiteral("More actions"));
    return button;
}

QPushButton *RecordActionStrip::makeRemoveButton(const QuarantineRecordActions &actions,
                                                const core::QuarantineRecord &record, QWidget *parent)
{
    auto *remove = new QPushButton(QStringLiteral("Remove"), parent);
    makeSmallControl(remove);
    remove->setToolTip(QStringLiteral("Forget this row. The file is already gone."));
    ui::setAccessibilityIdentifier(remove, QStringLiteral("quarantineRemoveRowButton"));
    QObject::connect(remove, &QPushButton::clicked, remove, [&actions, record] { actions.forget(record); });
    return remove;
}

QWidget *RecordActionStrip::makeCompactRow(const QuarantineRecordActions &actions, const core::QuarantineRecord &record,
                                           QWidget *parent)
{
    QWidget *compact = makeRow(parent, 6);
    compact->setObjectName(QStringLiteral("quarantineCompactActions"));
    // There is room for one titled button: a record that may be swapped gets no Restore button in
    // this form, while the wide row shows both.
    if (QuarantineRecordActions::swapAllowed(record))
        addKeepInstead(compact, actions, record);
    else
        addRestore(compact, actions, record);
    compact->layout()->addWidget(makeRecordMenuButton(actions, record, compact));
    return compact;
}

RecordActionStrip::RecordActionStrip(const QuarantineRecordActions &actions, const core::QuarantineRecord &record,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quarantineRecordActions"));
    const bool swap = QuarantineRecordActions::swapAllowed(record);

    QWidget *wide = makeRow(this, 8);
    if (swap)
        addKeepInstead(wide, actions, record);
    addButton(wide, QStringLiteral("Open"), {}, [&actions, record] { actions.open(record); });
    addRestore(wide, actions, record);
    QPushButton *remove = addButton(wide, QStringLiteral("Delete"), QStringLiteral("quarantineDeleteButton"),
                                    [&actions, record] { actions.deletePermanently(record); });
    styleDestructiveBorderless(remove);

    QWidget *compact = makeCompactRow(actions, record, this);

    QWidget *menuOnly = makeRow(this, 0);
    menuOnly->layout()->addWidget(makeRecordMenuButton(actions, record, menuOnly));

    // Widest first, in the order of the Form values: chooseForm takes the first that fits and
    // casts its index to Form, and the size hints read the first and last entries by position.
    m_forms = {wide, compact, menuOnly};
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chooseForm();
}

// The height is that of the tallest form, so switching forms never changes the height asked for.
QSize RecordActionStrip::sizeHint() const
{
    int height = 0;
    for (QWidget *form : m_forms)
        height = std::max(height, form->sizeHint().height());
    return {m_forms[0]->sizeHint().width(), height};
}

// Only the menu's width is demanded. With the wide row's width as the minimum, a layout could not
// make the strip narrow enough for the other forms to appear.
QSize RecordActionStrip::minimumSizeHint() const
{
    return {m_forms[2]->sizeHint().width(), sizeHint().height()};
}

void RecordActionStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseForm();
}

// Natural widths can change once the widgets are polished for showing, so the constructor's choice
// is made again.
void RecordActionStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    chooseForm();
}

void RecordActionStrip::chooseForm()
{
    // The first form whose natural width fits; the menu alone when none does.
    std::size_t chosen = m_forms.size() - 1;
    // With natural widths of 300, 150 and 30, a strip 200 wide skips the first form and takes the
    // second; one 20 wide fits none and keeps the last.
    for (std::size_t i = 0; i < m_forms.size(); ++i) {
        if (m_forms[i]->sizeHint().width() <= width()) {
            chosen = i;
            break;
        }
    }
    m_form = static_cast<Form>(chosen);
    for (std::size_t i = 0; i < m_forms.size(); ++i) {
        QWidget *form = m_forms[i];
        // The strip has no layout, so the shown form is placed by hand: at the left, at its
        // natural size, centred vertically. A form 24 high in a strip 30 high starts at 3.
        form->setVisible(i == chosen);
        if (i == chosen)
            form->setGeometry(0, (height() - form->sizeHint().height()) / 2, form->sizeHint().width(),
                              form->sizeHint().height());
    }
}

} // namespace vellomar::quarantine
