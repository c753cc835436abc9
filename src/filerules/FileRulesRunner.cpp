#include "filerules/FileRulesRunner.h"

namespace vellomar::filerules {

FileRulesRunner::FileRulesRunner(QObject *parent) : QObject(parent)
{
    // One at a time: the rules' moves must never race a plan of the same folders.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(kThreadName);
    m_beside.setMaxThreadCount(1);
    m_beside.setObjectName(kThreadName);
}

FileRulesRunner::~FileRulesRunner() { stop(); }

void FileRulesRunner::runLasting(std::function<void()> work)
{
    std::erase_if(m_lasting, [](const std::shared_ptr<LastingWork> &lasting) { return lasting->claimed.load(); });
    auto lasting = std::make_shared<LastingWork>();
    lasting->work = std::move(work);
    m_lasting.push_back(lasting);
    run(this, [lasting] { lasting->runOnce(); return true; }, [](bool) {});
}

void FileRulesRunner::runBeside(std::function<void()> work)
{
    begin();
    m_beside.start([this, work = std::move(work)] {
        QThread::currentThread()->setObjectName(kThreadName);
        work();
        // This object outlives the writer's work (stop() waits for it) and drops what is
        // still posted to it when it goes.
        QMetaObject::invokeMethod(this, [this] { end(); }, Qt::QueuedConnection);
    });
}

void FileRulesRunner::stop()
{
    m_stopping->store(true);
    m_pool.clear();
    // Queued again in their order, behind the running job: the one thread keeps them in turn,
    // and a job that had just started its copy is not run twice.
    for (const std::shared_ptr<LastingWork> &lasting : m_lasting)
        if (!lasting->claimed)
            m_pool.start([lasting] {
                QThread::currentThread()->setObjectName(kThreadName);
                lasting->runOnce();
            });
    m_lasting.clear();
    m_pool.waitForDone();
    m_beside.waitForDone();
    m_stopping->store(false);
}

void FileRulesRunner::begin()
{
    if (m_pending++ == 0) {
        m_done = 0;
        Q_EMIT started();
    }
}

void FileRulesRunner::end()
{
    ++m_done;
    if (--m_pending == 0)
        Q_EMIT finished();
    else
        Q_EMIT progress(m_done, m_pending);
}

} // namespace vellomar::filerules
