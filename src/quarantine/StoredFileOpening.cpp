/*
 * Decides whether a quarantined file may be handed to the desktop and, if so, hands it over. The
 * refusal check runs first and yields either a message for the user or an empty string; opening
 * goes on only after an empty one. The hand-over itself uses a replaceable function kept in one
 * static slot, with the desktop services as the default.
 */
#include "quarantine/StoredFileOpening.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>

namespace vellomar::quarantine {
namespace {

// Returns a reference, so the setter assigns into the same static that openStoredFile reads; an
// empty function means the desktop's own opener.
std::function<void(const QString &)> &opener()
{
    static std::function<void(const QString &)> current;
    return current;
}

// Content types that run code when their default application "opens" them.
const QStringList &programTypes()
{
    static const QStringList types = {
        QStringLiteral("application/x-executable"),     QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-elf"),
        QStringLiteral("application/x-desktop"),        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/vnd.microsoft.portable-executable"), QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-java-archive"),   QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"), QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.debian.binary-package"), QStringLiteral("application/x-rpm"),
    };
    return types;
}

} // namespace

QString refusalToOpen(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QString name = info.fileName();
    const QString message = QStringLiteral("Vellomar doesn\u2019t open programs from the Quarantine. Restore \u201C%1\u201D "
                                           "first if you trust it.")
                                .arg(name);
    // Folders are let through before the permission test, because their execute bits mean "may be
    // entered" and would get ordinary folders refused.
    if (info.isDir())
        return {};
    if (name.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
        return message;
    constexpr auto anyExecute = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (info.permissions() & anyExecute)
        return message;
    const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(info, QMimeDatabase::MatchDefault);
    // inherits also looks at parent types, so a more specific type is refused when one of its
    // ancestors is listed.
    for (const QString &program : programTypes())
        if (type.inherits(program))
            return message;
    return {};
}

QString openStoredFile(const QString &path)
{
    const QString refusal = refusalToOpen(path);
    if (!refusal.isEmpty())
        return refusal;
    // Needed besides the refusal, since an empty refusal also covers a missing path.
    if (!QFileInfo::exists(path))
        return {};
    if (opener())
        opener()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return {};
}

void setFileOpenerForTesting(std::function<void(const QString &path)> replacement)
{
    opener() = std::move(replacement);
}

} // namespace vellomar::quarantine
