/*
 * Shows one condition draft as a row of widgets and writes each edit straight back into it. All
 * value editors are created at once and stay filled; showValueEditor() shows the one that fits the
 * kind and hides the others. The two number steppers edit the same draft field and are kept equal
 * by setSharedNumber(). Typed values are not checked here: the owner reads draft() when it saves.
 * Removal is left to the owner too, through removeRequested().
 */
#include "filerules/screens/ConditionRow.h"

#include "filerules/FileRuleTexts.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/ListRowParts.h"
#include "filerules/screens/NumberStepper.h"
#include "ui/SymbolIcons.h"

#include <QComboBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {
namespace {

// Positions stand for media kinds: the constructor selects by the enum's number and the change
// handler looks the index up in core::kAllMediaKinds, so the titles must keep that order.
const QStringList kMediaKindTitles = {QStringLiteral("Photos"),   QStringLiteral("Videos"), QStringLiteral("Audio"),
                                      QStringLiteral("Document"), QStringLiteral("Code"),   QStringLiteral("Other")};

// The placeholder doubles as the accessible name, since the row puts no label beside the field.
QLineEdit *makeField(const QString &placeholder, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    return field;
}

} // namespace

// m_draft is declared before the widgets and so is filled first; the fields take their starting
// text from it and not from the parameter, which has been moved from by then.
ConditionRow::ConditionRow(ConditionDraft draft, QWidget *parent)
    : QWidget(parent),
      m_draft(std::move(draft)),
      m_kind(new QComboBox(this)),
      m_mediaKind(new QComboBox(this)),
      m_text(makeField(QStringLiteral("Value"), m_draft.text, this)),
      m_days(new NumberStepper(QStringLiteral("fileRuleConditionDays"), {QStringLiteral("%1 days"), 0, 3650},
                               [this](int64_t days) { setSharedNumber(days); }, this)),
      m_bytes(makeField(QStringLiteral("Bytes"), m_draft.bytes, this)),
      m_scanNote(makeCaption(QStringLiteral("Uses your last Library scan"), this)),
      m_distance(new NumberStepper(QStringLiteral("fileRuleConditionDistance"),
                                   {QStringLiteral("Max distance %1"), 1, 20},
                                   [this](int64_t distance) { setSharedNumber(distance); }, this))
{
    setObjectName(QStringLiteral("fileRuleCondition"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(6);
    auto *top = new QHBoxLayout;
    m_kind->setAccessibleName(QStringLiteral("If"));
    // Each item carries its kind's number as data, so kinds are found and read by value, whatever
    // the order of the list.
    for (FileRuleConditionKind kind : kAllConditionKinds)
        m_kind->addItem(title(kind), QVariant::fromValue(static_cast<int>(kind)));
    m_kind->setCurrentIndex(m_kind->findData(static_cast<int>(m_draft.kind)));
    // A destructive button: its only content, the symbol, takes the destructive colour.
    const QColor destructive(255, 59, 48);
    auto *remove = makeFlatButton(QString(), QString(), this, destructive);
    remove->setIcon(QIcon(ui::symbolPixmap(QStringLiteral("minus.circle"), 16, destructive, devicePixelRatioF())));
    remove->setAccessibleName(QStringLiteral("Remove condition"));
    top->addWidget(m_kind, 1);
    top->addWidget(remove);
    layout->addLayout(top);

    m_mediaKind->setAccessibleName(QStringLiteral("Kind"));
    m_mediaKind->addItems(kMediaKindTitles);
    m_mediaKind->setCurrentIndex(static_cast<int>(m_draft.mediaKind));
    setSharedNumber(m_draft.days);
    for (QWidget *editor : std::initializer_list<QWidget *>{m_mediaKind, m_text, m_days, m_bytes, m_scanNote, m_distance})
        layout->addWidget(editor);

    // The editors are filled before these connections are made, so filling them sets off no
    // handler. That is why showValueEditor() is called by hand at the end.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        m_draft.kind = static_cast<FileRuleConditionKind>(m_kind->currentData().toInt());
        showValueEditor();
    });
    connect(m_mediaKind, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_draft.mediaKind = core::kAllMediaKinds.at(static_cast<size_t>(index)); });
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString &text) { m_draft.text = text; });
    connect(m_bytes, &QLineEdit::textChanged, this, [this](const QString &text) { m_draft.bytes = text; });
    connect(remove, &QPushButton::clicked, this, [this] { Q_EMIT removeRequested(m_draft.id); });
    showValueEditor();
}

// Called by whichever stepper the user moves, and once by the constructor when both exist. With 30
// days entered, switching to near-duplicate shows a distance of 30.
void ConditionRow::setSharedNumber(int64_t number)
{
    // The days and the near-duplicate distance are one draft field: both steppers show it
    // exactly, so what a row shows after a kind switch is what it saves.
    m_draft.days = number;
    m_days->setValue(number);
    m_distance->setValue(number);
}

void ConditionRow::showValueEditor()
{
    const FileRuleConditionKind kind = m_draft.kind;
    const bool text = kind == FileRuleConditionKind::extensionIn || kind == FileRuleConditionKind::nameContains ||
                      kind == FileRuleConditionKind::nameStartsWith || kind == FileRuleConditionKind::nameMatches ||
                      kind == FileRuleConditionKind::hasTag;
    const bool bytes = kind == FileRuleConditionKind::sizeGreaterThan || kind == FileRuleConditionKind::sizeLessThan;
    const bool scan = kind == FileRuleConditionKind::exactDuplicate || kind == FileRuleConditionKind::isUnique;
    const bool near = kind == FileRuleConditionKind::nearDuplicate;
    const bool media = kind == FileRuleConditionKind::kind;
    m_mediaKind->setVisible(media);
    m_text->setVisible(text);
    m_bytes->setVisible(bytes);
    m_scanNote->setVisible(scan);
    m_distance->setVisible(near);
    // Days are the fallback: a kind that none of the flags covers gets this editor, in line with
    // makeCondition(), whose default branch saves `days`.
    m_days->setVisible(!text && !bytes && !scan && !near && !media);
}

} // namespace vellomar::filerules::screens
