/*
 * Builds the whole placeholder once, in the constructor, as a column of symbol, title, message and
 * an optional button; afterwards the view only hands back the strings it stored. The labels, the
 * symbol and the button are children of the view, so Qt deletes them with it. One stretch before
 * the first row and an equal one after the last keep the group centred vertically at any height.
 */
#include "ui/EmptyStateView.h"

#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::ui {

EmptyStateView::EmptyStateView(const QString &systemImage, const QString &title, const QString &message,
                               const std::optional<QString> &actionTitle, std::function<void()> action,
                               QWidget *parent)
    : QWidget(parent), m_title(title), m_message(message)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch(1);

    auto *symbol = new SymbolTile(systemImage, 76, 40, color::withOpacity(color::appAccent(), 0.85),
                                  color::withOpacity(color::appAccent(), 0.1), -1, this);
    symbol->setObjectName(QStringLiteral("emptyStateSymbol"));
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("emptyStateTitle"));
    titleLabel->setFont(textStyleFont(TextStyle::title2, QFont::DemiBold));
    titleLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);

    auto *messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("emptyStateMessage"));
    messageLabel->setFont(textStyleFont(TextStyle::body));
    messageLabel->setAlignment(Qt::AlignHCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setMaximumWidth(400);
    applySecondaryColor(messageLabel);
    // A wrapping label placed with an alignment is sized to its unwrapped hint and cuts
    // its text; between stretches it gets the width and wraps within its 400 pixels.
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    // The factor 100 against 1 and 1 gives the label nearly the whole row while it is narrow. Once
    // the label reaches its maximum, the side stretches share the rest: in a row of 1000 pixels it
    // keeps 400 and about 300 go to each side.
    messageRow->addWidget(messageLabel, 100);
    messageRow->addStretch(1);
    column->addLayout(messageRow);

    // An action title without a callable adds no button, since calling an empty std::function
    // throws. The test must stay ahead of the std::move below, which empties the parameter.
    if (actionTitle && action) {
        column->addSpacing(4);
        m_actionButton = new QPushButton(*actionTitle, this);
        m_actionButton->setObjectName(QStringLiteral("emptyStateActionButton"));
        m_actionButton->setDefault(true);
        m_actionButton->setMinimumHeight(32);
        m_actionButton->setStyleSheet(prominentButtonStyleSheet(QStringLiteral("4px 14px")));
        connect(m_actionButton, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        column->addWidget(m_actionButton, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString EmptyStateView::title() const
{
    return m_title;
}

QString EmptyStateView::message() const
{
    return m_message;
}

} // namespace vellomar::ui
