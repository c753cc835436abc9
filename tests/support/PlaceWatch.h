#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace vellomar::testing {

// Checks that widgets stay where they are on `root` in every state the screen is drawn in, not
// only in the one it ends in: their places are looked at whenever one of the watched widgets
// paints (and at look()). A widget's place is the one it had when kept, or, when it was hidden
// then, where it first shows; a hidden or deleted widget is passed over. Main thread.
class PlaceWatch final : public QObject {
public:
    explicit PlaceWatch(const QWidget *root) : m_root(root) {}

    void keep(QWidget *widget, QString name)
    {
        m_kept.push_back({widget, std::move(name), std::nullopt});
        lookAt(m_kept.back());
    }
    // Null widgets are passed over.
    void lookAtPaintsOf(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            if (widget)
                widget->installEventFilter(this);
    }
    // Paints are looked at only while `condition` holds.
    void lookWhile(std::function<bool()> condition) { m_condition = std::move(condition); }

    void look()
    {
        ++m_looks;
        for (Kept &kept : m_kept)
            lookAt(kept);
    }
    // The number of looks taken, and the names of what had moved in any of them.
    [[nodiscard]] int looks() const { return m_looks; }
    [[nodiscard]] const QStringList &moved() const { return m_moved; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && (!m_condition || m_condition()))
            look();
        return false;
    }

private:
    struct Kept {
        QPointer<QWidget> widget;
        QString name;
        std::optional<QPoint> place;
    };

    void lookAt(Kept &kept)
    {
        if (!kept.widget || !kept.widget->isVisible())
            return;
        const QPoint place = kept.widget->mapTo(m_root, QPoint(0, 0));
        if (!kept.place)
            kept.place = place;
        else if (place != *kept.place && !m_moved.contains(kept.name))
            m_moved.append(kept.name);
    }

    const QWidget *m_root;
    std::vector<Kept> m_kept;
    std::function<bool()> m_condition;
    int m_looks = 0;
    QStringList m_moved;
};

} // namespace vellomar::testing
