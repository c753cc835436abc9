#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace vellomar::ui {

// The placeholder of an empty screen: a symbol in an accent circle, a title, a message
// and, only when both an action title and an action are given, a button that runs it.
// Takes all the space it is offered and centres its content.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString &systemImage, const QString &title, const QString &message,
                   const std::optional<QString> &actionTitle = std::nullopt,
                   std::function<void()> action = {}, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;
    // The action button ("emptyStateActionButton"); null when none is shown.
    [[nodiscard]] QPushButton *actionButton() const { return m_actionButton; }

private:
    QString m_title;
    QString m_message;
    QPushButton *m_actionButton = nullptr;
};

} // namespace vellomar::ui
