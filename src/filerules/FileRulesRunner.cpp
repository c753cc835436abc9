#include "filerules/FileRulesRunner.h"

namespace vellomar::filerules {

FileRulesRunner::FileRulesRunner(QObject *parent) : QObject(parent)
{
    // One at a time: the rules' moves must never race a plan of the same folders.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(kThreadName);
}

FileRulesRunner::~FileRulesRunner() { stop(); }

void FileRulesRunner::stop()
{
    m_pool.clear();
    m_pool.waitForDone();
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
