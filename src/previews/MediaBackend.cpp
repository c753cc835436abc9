#include "previews/MediaBackend.h"

#include <QCoreApplication>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace vellomar::previews::MediaBackend {
namespace {

// Announces the end of the load on the main thread. A child of the application: its
// destruction waits for the load, so the worker never outlives what it reports to.
class Loader final : public QObject {
    Q_OBJECT
public:
    explicit Loader(QObject *parent) : QObject(parent)
    {
        // One thread of its own: the shared pools keep theirs for decoding.
        m_worker.setMaxThreadCount(1);
        m_worker.setObjectName(QStringLiteral("mediaBackendLoader"));
        (void)QtConcurrent::run(&m_worker, [this] {
            // Asking for the formats it decodes loads the backend; a player made and dropped
            // here loads the pieces every player is built of. Neither opens a file or an
            // audio device, and the player lives and dies on this thread.
            (void)QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
            { const QMediaPlayer loadsThePlayerPieces; }
            QMetaObject::invokeMethod(this, [this] {
                m_ready.store(true);
                Q_EMIT ready();
            }, Qt::QueuedConnection);
        });
    }
    ~Loader() override { m_worker.waitForDone(); }
    Q_DISABLE_COPY_MOVE(Loader)

    [[nodiscard]] bool isReady() const { return m_ready.load(); }

Q_SIGNALS:
    void ready();

private:
    QThreadPool m_worker;
    std::atomic<bool> m_ready{false};
};

QPointer<Loader> s_loader;

Loader *loader()
{
    if (!s_loader)
        s_loader = new Loader(QCoreApplication::instance());
    return s_loader;
}

} // namespace

void load()
{
    (void)loader();
}

bool isReady()
{
    return s_loader && s_loader->isReady();
}

void whenReady(QObject *context, std::function<void()> then)
{
    Loader *backend = loader();
    if (backend->isReady()) {
        then();
        return;
    }
    QObject::connect(backend, &Loader::ready, context, std::move(then), Qt::SingleShotConnection);
}

} // namespace vellomar::previews::MediaBackend

#include "MediaBackend.moc"
