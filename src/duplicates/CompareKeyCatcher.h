#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace vellomar::duplicates {

// The keyboard commands of the comparison.
enum class CompareKey { keepA, keepB, skip, nextPair, previousPair, nextGroup, previousGroup, toggleZoom, quarantineRest };

// Which command a key press means, or none when the press belongs to someone else: anything
// with Ctrl or Meta held (menus and shortcuts keep working), and every key the comparison
// does not use. Alt turns the arrows from candidates into groups; letters ignore Shift.
[[nodiscard]] std::optional<CompareKey> compareKeyFor(int key, Qt::KeyboardModifiers modifiers);

// An invisible widget that holds the keyboard focus for the comparison and turns its keys
// into CompareKey values; every other key goes on to the parent widgets. Main thread.
class CompareKeyCatcher final : public QWidget {
    Q_OBJECT
public:
    explicit CompareKeyCatcher(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CompareKeyCatcher)

    // Called for every recognised key; a recognised key is swallowed even without one.
    void setOnKey(std::function<void(CompareKey)> onKey) { m_onKey = std::move(onKey); }
    // Takes the keyboard focus unless it has it already or is not in a shown window.
    void takeFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::function<void(CompareKey)> m_onKey;
};

} // namespace vellomar::duplicates
