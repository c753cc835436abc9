#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;
class QPushButton;

namespace vellomar::compress::screens {

// The dashed zone that takes dropped photos, videos and folders. Only drags that carry
// local file URLs are accepted; each dropped path is handed on by itself, in order.
// The "Choose Files…" button sits inside it. Main thread.
class CompressDropZone final : public QWidget {
    Q_OBJECT

public:
    CompressDropZone(std::function<void(const QString &path)> addOne, QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *chooseButton() const { return m_choose; }
    [[nodiscard]] bool isDropTargeted() const { return m_targeted; }
    // Hands each local file of a drop on by itself, in order.
    void addDropped(const QMimeData &data);
    // The local files a drag carries; empty when it carries anything else.
    [[nodiscard]] static QStringList localFiles(const QMimeData &data);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setTargeted(bool targeted);

    std::function<void(const QString &)> m_addOne;
    QPushButton *m_choose;
    bool m_targeted = false;
};

} // namespace vellomar::compress::screens
