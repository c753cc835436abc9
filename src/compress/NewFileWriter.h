#pragma once

#include "platform/Error.h"
#include "platform/OwnFiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace vellomar::compress {

// A new file written through one descriptor with every step checked: the open (O_EXCL, so
// nothing is written over), each write (a short write goes on, a failed one is kept), the
// sync and the close. A full disk, a file-size limit or a failing device comes back with its
// own errno instead of leaving a short file that looks written. Asks the fault seam
// Open(path) when opening, Write(path) before each write and Sync(path) when finishing.
// One thread at a time.
class NewFileDescriptor final {
public:
    NewFileDescriptor() = default;
    ~NewFileDescriptor(); // closes a descriptor still open, leaving the file
    Q_DISABLE_COPY_MOVE(NewFileDescriptor)

    [[nodiscard]] platform::Status open(const QString &path);
    // Writes all of `size` bytes at the current offset. False once any step has failed.
    bool write(const char *data, int64_t size);
    // lseek(2); -1 once any step has failed.
    int64_t seek(int64_t offset, int whence);
    // The file's size now; -1 when unknown.
    [[nodiscard]] int64_t size() const;
    // Syncs and closes; the first failure of any step, else success.
    [[nodiscard]] platform::Status finish();
    // Closes and removes the file, when this object created it.
    void discard();
    // The errno of the first failed step; 0 while all went well.
    [[nodiscard]] int errorCode() const { return m_error; }

private:
    void fail(int code);

    QString m_path;
    int m_fd = -1;
    int m_error = 0;
    std::optional<platform::OwnFile> m_created; // the file this object made, as it made it
};

// Writes `bytes` as a new file at `path`, which must not exist, through a NewFileDescriptor;
// on failure whatever was written is removed. Thread-safe; blocks.
[[nodiscard]] platform::Status writeNewFile(const QString &path, const QByteArray &bytes);

// The message of a failed write of the smaller version of `originalName`, with the reason.
[[nodiscard]] platform::Error newFileWriteError(const platform::Error &cause, const QString &originalName);

} // namespace vellomar::compress
