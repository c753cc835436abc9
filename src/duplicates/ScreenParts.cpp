#include "duplicates/ScreenParts.h"

#include "duplicates/GroupCardList.h"
#include "duplicates/GroupsEmptyPage.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vellomar::duplicates {

void styleProminentButton(QPushButton *button)
{
    button->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("3px 12px")));
}

QLabel *makeScreenTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::textStyleFont(ui::TextStyle::largeTitle, QFont::Bold));
    return label;
}

QLabel *makeScreenSubtitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(ui::textStyleFont(ui::TextStyle::body));
    label->setTextFormat(Qt::PlainText);
    ui::applySecondaryColor(label);
    return label;
}

QLayout *makeHelpRow(QWidget *helpButton)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(24, 16, 24, 0);
    row->addStretch(1);
    row->addWidget(helpButton);
    return row;
}

QVBoxLayout *makeScreenLayout(QWidget *screen)
{
    applyWindowBackground(screen);
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

ScreenHeader makeScreenHeader(const QString &title, const QString &subtitleObjectName)
{
    ScreenHeader header;
    header.widget = new QWidget;
    header.row = new QHBoxLayout(header.widget);
    header.row->setContentsMargins(0, 0, 0, 0);
    header.titles = new QVBoxLayout;
    header.titles->setSpacing(6);
    header.titles->addWidget(makeScreenTitle(title, header.widget));
    header.subtitle = makeScreenSubtitle(header.widget);
    header.subtitle->setObjectName(subtitleObjectName);
    header.titles->addWidget(header.subtitle);
    return header;
}

void showGroups(QWidget &screen, GroupCardList &list, QLabel &subtitle, const QString &subtitleText,
                const QList<core::DuplicateGroup> &groups, GroupsEmptyPage &emptyPage, bool libraryEmpty)
{
    subtitle.setText(subtitleText);
    // The list keeps the card at the top in place against what is on screen now, before a new
    // subtitle may change its size; the size is then settled at once rather than on the next
    // layout pass, so the cards are laid out for the view it really has.
    list.setGroups(groups);
    screen.layout()->activate();
    refreshEmptyPage(emptyPage, groups.isEmpty(), libraryEmpty);
}

void refreshEmptyPage(GroupsEmptyPage &emptyPage, bool noGroups, bool libraryEmpty)
{
    if (noGroups)
        emptyPage.showFor(libraryEmpty);
}

} // namespace vellomar::duplicates
