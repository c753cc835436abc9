#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vellomar::testing {

// Puts the calling thread in a mount namespace of its own, with every mount private to it, so
// what a test mounts is seen by nobody else and goes when the process ends. The reason it
// cannot be made (not root, no mount namespaces), or none when it was made.
[[nodiscard]] std::optional<QString> enterPrivateMountNamespace();

// Makes an empty ext4 image of `mebibytes` at `path` with mkfs.ext4. The reason it cannot be
// made, or none.
[[nodiscard]] std::optional<QString> makeExt4Image(const QString &path, int mebibytes);

// A drive: an image file attached to a loop device and mounted on a folder (made when
// missing). Detaching the drive unmounts it and frees the loop device; a drive may be
// attached again, to another loop device or to one named, as a drive comes back on another
// device number or another drive gets a freed one. Needs a private mount namespace.
class LoopDrive final {
public:
    LoopDrive(QString image, QString mountPoint);
    ~LoopDrive();
    Q_DISABLE_COPY_MOVE(LoopDrive)

    // Attaches the image to a free loop device other than `avoid` (or to `only` alone, when
    // given) and mounts it. The reason it could not, or none.
    [[nodiscard]] std::optional<QString> attach(std::optional<int> avoid = std::nullopt,
                                                std::optional<int> only = std::nullopt);
    // Unmounts and frees the loop device, also one left attached (a no-op when not attached).
    void detach();
    // Unmounts and leaves the loop device attached, so a next attach() cannot get its number.
    void unmountKeepingDevice();
    [[nodiscard]] int loopNumber() const { return m_loop; }
    [[nodiscard]] bool attached() const { return m_loopFd >= 0; }

private:
    void unmount();

    QString m_image;
    QString m_mountPoint;
    int m_loop = -1;
    int m_loopFd = -1;
    bool m_mounted = false;
    int m_heldLoopFd = -1; // a device left attached by unmountKeepingDevice()
};

} // namespace vellomar::testing
