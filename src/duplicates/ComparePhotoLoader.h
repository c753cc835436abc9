#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace vellomar::duplicates {

// Decodes the picture of one compare stage off the main thread, at most 4096 pixels on its
// longer side whatever the format, so very large photos cost bounded time and memory and are
// never decoded again while zooming. A new path supersedes the load under way: a decode still
// waiting for a thread never runs, one already running has its result dropped. Main thread.
class ComparePhotoLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPixelSize = 4096;
    // Turns a path into its picture on a pool thread; decodeImage unless one is given.
    using Decoder = std::function<QImage(const QString &path)>;

    explicit ComparePhotoLoader(QObject *parent = nullptr, Decoder decoder = {});
    ~ComparePhotoLoader() override;
    Q_DISABLE_COPY_MOVE(ComparePhotoLoader)

    // Starts decoding `path` unless it is the path already loaded or being loaded.
    void load(const QString &path);

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] bool isLoading() const { return m_loading; }

    // Decodes `path` within the bound, with its orientation applied; null when it cannot.
    // Any thread.
    [[nodiscard]] static QImage decodeImage(const QString &path);

Q_SIGNALS:
    void changed();

private:
    void cancelLoad();

    Decoder m_decoder;
    QString m_path;
    QImage m_image;
    bool m_loading = false;
    QFutureWatcher<QImage> *m_watcher = nullptr;
};

} // namespace vellomar::duplicates
