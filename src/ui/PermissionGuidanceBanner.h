#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace vellomar::ui {

// A tinted box saying a permission is missing, with the one button that fixes it. The button
// sits beside the texts, or below them when the box is too narrow to leave the texts a
// readable width.
class PermissionGuidanceBanner final : public QWidget {
    Q_OBJECT
public:
    enum class Style { warning, info };

    PermissionGuidanceBanner(const QString &title, const QString &message, const QString &primaryButtonTitle,
                             std::function<void()> primaryAction, Style style = Style::warning,
                             QColor accentColor = QColor(255, 149, 0),
                             const std::optional<QString> &accessibilityIdentifier = std::nullopt,
                             QWidget *parent = nullptr);

    // Changes the texts in place (the guidance follows the permission state).
    void setTexts(const QString &title, const QString &message, const QString &primaryButtonTitle);
    [[nodiscard]] QPushButton *primaryButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButton(int width);

    QColor m_accent;
    QBoxLayout *m_body;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_button;
};

} // namespace vellomar::ui
