#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/resource.h>

namespace vellomar::testing {

// The ways a real write runs out of room: a small tmpfs (when this process may mount one, as
// root in CI can), and a file-size limit, which fails writes past it with EFBIG.
enum class FullDisk { tmpfs, fileSizeLimit };

// Mounts a tmpfs of `bytes` on `folder` (made when missing) for the scope of the object.
// mounted() is false where mounting is refused; the caller then skips.
class SmallTmpfs final {
public:
    SmallTmpfs(const QString &folder, qint64 bytes);
    ~SmallTmpfs();
    Q_DISABLE_COPY_MOVE(SmallTmpfs)

    [[nodiscard]] bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Limits the size of any file this process writes, with SIGXFSZ ignored so the write fails
// instead of ending the process.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace vellomar::testing
