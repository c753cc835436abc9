/*
 * Builds a panel of exclusive radio rows and keeps the value it shows apart from what the user
 * clicks. A click travels from the row through the button group to the picker, which puts its held
 * policy back and emits policyChosen. Only setPolicy() changes m_policy, so the owner must answer
 * the signal with that call for the choice to take effect. The enum value doubles as the button
 * id, which links a policy to its row in both directions.
 */
#include "ui/CompressionPolicyPicker.h"

#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <array>

namespace vellomar::ui {
namespace {

using compress::CompressionOriginalPolicy;

// Gives the order of the rows on screen and the set that refresh() walks. A policy left out here
// gets no row, and row() then returns null for it.
constexpr std::array kPolicies = {CompressionOriginalPolicy::quarantine, CompressionOriginalPolicy::keep,
                                  CompressionOriginalPolicy::trash, CompressionOriginalPolicy::deletePermanently};

// The rows' identifiers, after the names the settings file stores.
QString identifierOf(CompressionOriginalPolicy policy)
{
    // Without a default label, a compiler that warns about switches can point out a policy not
    // handled here. A value outside the enumeration falls through to the empty string.
    switch (policy) {
    case CompressionOriginalPolicy::quarantine: return QStringLiteral("compressPolicy-quarantine");
    case CompressionOriginalPolicy::keep: return QStringLiteral("compressPolicy-keep");
    case CompressionOriginalPolicy::trash: return QStringLiteral("compressPolicy-trash");
    case CompressionOriginalPolicy::deletePermanently: return QStringLiteral("compressPolicy-deletePermanently");
    }
    return {};
}

} // namespace

QString CompressionPolicyPicker::title(CompressionOriginalPolicy policy)
{
    switch (policy) {
    case CompressionOriginalPolicy::quarantine: return QStringLiteral("Move originals to Quarantine");
    case CompressionOriginalPolicy::keep: return QStringLiteral("Keep originals where they are");
    case CompressionOriginalPolicy::trash: return QStringLiteral("Move originals to the Trash");
    case CompressionOriginalPolicy::deletePermanently: return QStringLiteral("Delete originals permanently");
    }
    return {};
}

QString CompressionPolicyPicker::explanation(CompressionOriginalPolicy policy)
{
    switch (policy) {
    case CompressionOriginalPolicy::quarantine:
        return QStringLiteral("Restore any original at any time. The space is not freed until you empty Quarantine.");
    case CompressionOriginalPolicy::keep:
        return QStringLiteral(
            "You end up with both files, so this frees no space at all until you remove the originals yourself.");
    case CompressionOriginalPolicy::trash:
        return QStringLiteral(
            "You can restore an original from the Trash in the file manager. The space is not freed until you empty the Trash.");
    case CompressionOriginalPolicy::deletePermanently:
        return QStringLiteral("Frees the space immediately. This cannot be undone — no copy is kept anywhere.");
    }
    return {};
}

QColor CompressionPolicyPicker::explanationColor(CompressionOriginalPolicy policy)
{
    return policy == CompressionOriginalPolicy::deletePermanently ? color::orange() : color::secondary();
}

CompressionPolicyPicker::CompressionPolicyPicker(CompressionOriginalPolicy policy, QWidget *parent)
    : RoundedPanel(12, parent), m_policy(policy), m_rows(new QButtonGroup(this))
{
    setAccessibilityIdentifier(this, QStringLiteral("compressionPolicyPicker"));
    setFillColor(color::windowBackground());
    auto *stack = new QVBoxLayout(this);
    // The margin keeps the rows, whose tint and focus frame fill their whole rectangle, off the
    // panel's outermost pixels.
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);
    m_rows->setExclusive(true);
    for (const CompressionOriginalPolicy each : kPolicies) {
        // A divider goes before each row but the first, so four rows get three lines and none at
        // the top or bottom edge.
        if (each != kPolicies.front())
            stack->addWidget(makeDivider(this));
        auto *row = new CompressionPolicyRow(each, this);
        // The explicit id lets idClicked be cast back to a policy and row() look a button up. No
        // policy may have the value -1, for which Qt would assign an id of its own.
        m_rows->addButton(row, int(each));
        stack->addWidget(row);
    }
    connect(m_rows, &QButtonGroup::idClicked, this, [this](int id) {
        // The row clicked shows the held value again until the choice is confirmed.
        refresh();
        Q_EMIT policyChosen(static_cast<CompressionOriginalPolicy>(id));
    });
    refresh();
}

QAbstractButton *CompressionPolicyPicker::row(CompressionOriginalPolicy policy) const
{
    return m_rows->button(int(policy));
}

void CompressionPolicyPicker::setPolicy(CompressionOriginalPolicy policy)
{
    // Emits nothing, so a policyChosen handler can call this to confirm the choice without
    // starting a loop.
    m_policy = policy;
    refresh();
}

void CompressionPolicyPicker::refresh()
{
    // Checking a button makes an exclusive group report toggles; blocking the group keeps changes
    // made by code silent.
    const QSignalBlocker blocker(m_rows);
    for (const CompressionOriginalPolicy each : kPolicies) {
        // The cast holds because the constructor adds only CompressionPolicyRow buttons to the
        // group.
        auto *button = static_cast<CompressionPolicyRow *>(row(each));
        button->setChecked(each == m_policy);
        button->refresh();
    }
}

CompressionPolicyRow::CompressionPolicyRow(CompressionOriginalPolicy policy, QWidget *parent)
    : QAbstractButton(parent), m_symbol(new QLabel(this)), m_title(new QLabel(this))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(identifierOf(policy));
    // paintEvent() does not draw this text; it supplies the accessible name and the title label
    // below.
    setText(CompressionPolicyPicker::title(policy));
    setAccessibleName(text());
    setAccessibleDescription(CompressionPolicyPicker::explanation(policy));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_symbol->setFixedSize(16, 16);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    m_title->setText(text());
    lines->addWidget(m_title);
    auto *explanation = new QLabel(CompressionPolicyPicker::explanation(policy), this);
    explanation->setWordWrap(true);
    explanation->setFont(textStyleFont(TextStyle::caption));
    // Set once, as a row's policy never changes; refresh() restyles only the title and the symbol.
    explanation->setStyleSheet(
        QStringLiteral("color: %1;").arg(cssColor(CompressionPolicyPicker::explanationColor(policy))));
    lines->addWidget(explanation);
    row->addLayout(lines, 1);
    // The labels only draw; every click lands on the row itself.
    for (QLabel *label : {m_symbol, m_title, explanation})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CompressionPolicyRow::refresh()
{
    const bool selected = isChecked();
    m_title->setFont(textStyleFont(TextStyle::callout, selected ? QFont::DemiBold : QFont::Normal));
    m_symbol->setPixmap(selected ? symbolPixmap(QStringLiteral("largecircle.fill.circle"), 16, color::appAccent(),
                                                devicePixelRatioF())
                                 : symbolPixmap(QStringLiteral("circle"), 16,
                                                color::withOpacity(color::secondary(), 0.5), devicePixelRatioF()));
    // The labels repaint themselves, but the tint is drawn in paintEvent() and needs its own
    // request.
    update();
}

void CompressionPolicyRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isChecked())
        painter.fillRect(rect(), color::withOpacity(color::appAccent(), 0.07));
    if (hasFocus()) {
        painter.setPen(QPen(color::appAccent(), 2));
        // A 2-wide pen is centred on the outline, so the inset of 1 keeps the stroke inside. In a
        // row 100 wide the edges lie at 1 and 99, and the stroke covers 0 to 2 and 98 to 100.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

} // namespace vellomar::ui
