#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// A second file system for a test, mounted in the test process's own mount namespace (made
// private at start, before any thread runs), so nothing a test mounts is seen outside it and a
// killed test leaves no mount behind. Where a kind cannot be made (no privilege, no kernel
// support, a missing tool), mounted() is false and whyNot() says why: the caller skips out loud.
namespace vellomar::testing {

enum class SecondKind {
    tmpfs,        // a small tmpfs: another file system with nanosecond times
    bindMount,    // the test's own file system again, through a bind mount: one device number,
                  // yet a rename into it fails with EXDEV
    ext4WholeSeconds, // a loop-mounted ext4 image made with 128-byte inodes: whole-second times
    vfat,         // a loop-mounted FAT image: 2-second times
    exfatFuse,    // a loop-mounted exFAT image served by exfat-fuse, which refuses no-replace
                  // renames and hard links (not among everySecondKind())
};

[[nodiscard]] const char *nameOf(SecondKind kind);
[[nodiscard]] QList<SecondKind> everySecondKind();

class SecondFileSystem final {
public:
    // Mounts the kind on `mountPoint` (made when missing); `scratch` is a folder of the test's
    // own file system for the image or the bind mount's source.
    SecondFileSystem(SecondKind kind, const QString &mountPoint, const QString &scratch);
    ~SecondFileSystem();
    Q_DISABLE_COPY_MOVE(SecondFileSystem)

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString &whyNot() const { return m_whyNot; }

private:
    QByteArray m_mountPoint;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace vellomar::testing
