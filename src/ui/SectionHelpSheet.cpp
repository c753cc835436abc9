/*
 * Builds a fixed-size help dialog from a list of topics, and supplies the button that asks for
 * help and a tiny label for automated runs. The dialog is filled once, in its constructor: a
 * header that stays in place above a scroll area that takes the remaining height. That height
 * depends on the number of topics alone, so long texts scroll instead of enlarging the dialog.
 */
#include "ui/SectionHelpSheet.h"

#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::ui {

SectionHelpSheet::SectionHelpSheet(const QString &title, const QList<SectionHelpTopic> &topics,
                                   const QString &accessibilityID, const QString &doneAccessibilityID,
                                   QWidget *parent)
    : QDialog(parent)
{
    setAccessibilityIdentifier(this, accessibilityID);
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(460, sheetHeight(topics.size()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("sectionHelpTitle"));
    heading->setFont(textStyleFont(TextStyle::title2, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    setAccessibilityIdentifier(m_done, doneAccessibilityID);
    // The default button answers Return, as the sheet's default action should.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done);
    column->addLayout(header);

    column->addWidget(makeDivider(this, color::withOpacity(color::primary(), 0.15)));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sectionHelpScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which makes the labels wrap; with the horizontal
    // bar off, anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(14);
    int position = 1;
    for (const SectionHelpTopic &topic : topics) {
        // An inner layout for each topic keeps its title 4 pixels from its body, while topics
        // stand 14 apart.
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        auto *topicTitle = new QLabel(QString::number(position++) + QStringLiteral(". ") + topic.title, content);
        topicTitle->setObjectName(QStringLiteral("sectionHelpTopicTitle"));
        topicTitle->setFont(textStyleFont(TextStyle::headline));
        // By default QLabel guesses whether a text is rich text; this shows characters such as
        // "<b>" as written.
        topicTitle->setTextFormat(Qt::PlainText);
        topicTitle->setWordWrap(true);
        auto *body = new QLabel(topic.body, content);
        body->setObjectName(QStringLiteral("sectionHelpTopicBody"));
        body->setFont(textStyleFont(TextStyle::body));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        applySecondaryColor(body);
        block->addWidget(topicTitle);
        block->addWidget(body);
        list->addLayout(block);
    }
    // Takes the leftover height, so a few short topics stay together at the top.
    list->addStretch(1);
    // The content's layout has to be in place before this call, or the scroll area would not show
    // it. The scroll area owns the content from here on.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
}

int SectionHelpSheet::sheetHeight(qsizetype topicCount)
{
    // Three topics give 336 and five give 480; six would give 552 and are held at 520. An empty
    // list still gets 120. The minimum is taken before the cast, so the narrowed value is small.
    return static_cast<int>(std::min<qsizetype>(520, 120 + 72 * topicCount));
}

SectionHelpButton::SectionHelpButton(const QString &accessibilityID, std::function<void()> action, QWidget *parent)
    : QPushButton(QStringLiteral("Help"), parent)
{
    setAccessibilityIdentifier(this, accessibilityID);
    setAccessibilityLabel(this, QStringLiteral("Help"));
    setIcon(symbolIcon(QStringLiteral("questionmark.circle")));
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so a button given no action ignores the click
        // instead.
        if (action)
            action();
    });
}

UITestProbe::UITestProbe(const QString &id, QWidget *element) : QLabel(element)
{
    setAccessibilityIdentifier(this, id);
    setAccessibilityLabel(this, id);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
    // Puts the marker beneath the siblings that exist by now; children added later are stacked
    // above it anyway.
    lower();
}

void UITestProbe::setValue(const QString &value)
{
    setText(value);
    setAccessibleDescription(value);
    setGeometry(0, 0, 1, 1); // a new text must not grow it over the screen
}

// Leaves out QLabel's own painting, so the value stays readable through text() without appearing
// on the screen.
void UITestProbe::paintEvent(QPaintEvent *) {}

} // namespace vellomar::ui
