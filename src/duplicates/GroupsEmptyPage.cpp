/*
 * Holds a help row and, below it, one empty state that is replaced when the library goes from
 * empty to scanned or back. The constructor builds the help row alone, so the message appears with
 * the first call of showFor.
 */
#include "duplicates/GroupsEmptyPage.h"

#include "state/AppState.h"
#include "ui/EmptyStateView.h"
#include "duplicates/ScreenParts.h"

#include <QVBoxLayout>

namespace vellomar::duplicates {

GroupsEmptyPage::GroupsEmptyPage(app::AppState &state, Texts texts, QWidget *helpButton, QWidget *parent)
    : QWidget(parent), m_state(state), m_texts(std::move(texts))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    helpButton->setParent(this);
    m_layout->addLayout(makeHelpRow(helpButton));
}

void GroupsEmptyPage::showFor(bool libraryEmpty)
{
    // The optional starts without a value, which equals neither true nor false, so the first call
    // builds an empty state for either argument.
    if (m_shownForEmptyLibrary == libraryEmpty)
        return;
    m_shownForEmptyLibrary = libraryEmpty;
    if (m_emptyState) {
        // Out of the layout at once; deleted later, since a click on its own button may be
        // what led here.
        m_emptyState->hide();
        m_emptyState->setParent(nullptr);
        m_emptyState->deleteLater();
    }
    if (libraryEmpty)
        m_emptyState = new ui::EmptyStateView(m_texts.symbol, m_texts.title, m_texts.messageBeforeScan,
                                               QStringLiteral("Choose folders to scan"),
                                               [this] { m_state.chooseFoldersAndScan(); }, this);
    else
        m_emptyState = new ui::EmptyStateView(m_texts.symbol, m_texts.title, m_texts.messageAfterScan,
                                               std::nullopt, {}, this);
    // The help row has no stretch, so the empty state takes the height left over.
    m_layout->addWidget(m_emptyState, 1);
    m_emptyState->show();
}

} // namespace vellomar::duplicates
