/*
 * Judges a file by its name, content type and permission bits, then hands it to the desktop or to
 * a replacement opener. An empty string means "not refused" throughout: refusalToOpen only
 * answers, and openFileIfSafe goes on to open only when that answer is empty. The checks run in a
 * fixed order and the first one that decides wins: name suffix, program types, media and
 * documents, execute bits. The replacement opener is the one piece of changeable state, shared by
 * the whole process.
 */
#include "ui/FileOpeningGuard.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>

namespace vellomar::ui {
namespace {

// Returns a reference to a static inside the function, so the setter writes the same object that
// openFileIfSafe reads. An empty function, the initial value, stands for the desktop's own opener.
std::function<void(const QString &)> &opener()
{
    static std::function<void(const QString &)> current;
    return current;
}

// Content types that run code, install something or are run by an interpreter when their
// default application "opens" them. Subtypes count too (most scripts derive from
// application/x-executable).
const QStringList &programTypes()
{
    static const QStringList types = {
        QStringLiteral("application/x-executable"),     QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-elf"),
        QStringLiteral("application/x-object"),         QStringLiteral("application/x-core"),
        QStringLiteral("application/x-desktop"),        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/vnd.microsoft.portable-executable"), QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),    QStringLiteral("application/x-bat"),
        QStringLiteral("application/x-java-archive"),   QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/vnd.appimage"),     QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/vnd.flatpak"),      QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.flatpak.repo"), QStringLiteral("application/vnd.snap"),
        QStringLiteral("application/vnd.debian.binary-package"), QStringLiteral("application/x-rpm"),
        QStringLiteral("application/x-redhat-package-manager"), QStringLiteral("application/x-archlinux-package"),
        QStringLiteral("application/x-perl"),           QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-php"),            QStringLiteral("application/x-powershell"),
        QStringLiteral("application/javascript"),       QStringLiteral("text/javascript"),
        QStringLiteral("text/x-python"),                QStringLiteral("text/x-python3"),
        QStringLiteral("text/x-tcl"),                   QStringLiteral("text/x-lua"),
        QStringLiteral("application/x-lua"),            QStringLiteral("text/vbscript"),
        QStringLiteral("application/x-sh"),             QStringLiteral("application/x-csh"),
    };
    return types;
}

// Documents whose default applications show them without running anything they carry.
const QStringList &documentTypes()
{
    static const QStringList types = {
        QStringLiteral("application/pdf"),
        QStringLiteral("application/postscript"),
        QStringLiteral("application/rtf"),
        QStringLiteral("application/epub+zip"),
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/vnd.oasis.opendocument.text"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation"),
        QStringLiteral("application/vnd.oasis.opendocument.graphics"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
        QStringLiteral("text/markdown"),
        QStringLiteral("text/csv"),
    };
    return types;
}

// inherits() is true for the type itself and for its ancestors, so one entry also covers the types
// derived from it. A script type whose parent is application/x-executable matches without an entry
// of its own.
bool isAnyOf(const QMimeType &type, const QStringList &names)
{
    for (const QString &name : names)
        if (type.inherits(name))
            return true;
    return false;
}

// Documents are matched through the list and its subtypes, media by the prefix of the type's name,
// so "image/png" passes without being listed.
bool isMediaOrDocument(const QMimeType &type)
{
    if (isAnyOf(type, documentTypes()))
        return true;
    const QString name = type.name();
    return name.startsWith(QStringLiteral("image/")) || name.startsWith(QStringLiteral("video/"))
        || name.startsWith(QStringLiteral("audio/"));
}

// A type that says nothing of what the file is.
bool saysNothing(const QMimeType &type)
{
    // The default type is application/octet-stream, the answer for bytes nothing recognises. Plain
    // text is compared by exact name rather than with inherits(), because text/markdown and
    // similar types derive from it and do say something.
    return !type.isValid() || type.isDefault() || type.name() == QStringLiteral("text/plain");
}

} // namespace

QString refusalToOpen(const QString &path, const QString &shownName)
{
    const QFileInfo info(path);
    // Directories get an empty answer too, so openFileIfSafe passes an existing directory on to
    // the opener.
    if (!info.exists() || info.isDir())
        return {};
    const QString name = info.fileName();
    // The shown name only changes the wording; the checks below look at the name on disk.
    const QString message = QStringLiteral("Vellomar doesn\u2019t open programs or launchers. If you trust \u201C%1\u201D, "
                                           "open it yourself from its folder.")
                                .arg(shownName.isEmpty() ? name : shownName);
    // Launchers and AppImages are refused by name as well: their default handler runs them.
    if (name.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive)
        || name.endsWith(QStringLiteral(".appimage"), Qt::CaseInsensitive))
        return message;

    // What the bytes say weighs more than the name: an ELF renamed to ".jpg" is a program.
    const QMimeDatabase types;
    // The two lookups are kept apart because each sees what the other misses. MatchContent ignores
    // the name, and MatchExtension does not read the bytes. A Python script without a telltale
    // first line may look like plain text, yet its ".py" ending still gives it away.
    const QMimeType byContent = types.mimeTypeForFile(info, QMimeDatabase::MatchContent);
    const QMimeType byName = types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (isAnyOf(byContent, programTypes()) || isAnyOf(byName, programTypes()))
        return message;
    // The name decides only where the bytes are silent. A Markdown file usually reads as
    // text/plain, so "notes.md" is judged as text/markdown and opens; a file whose bytes are a PNG
    // is judged as a picture whatever its ending.
    const QMimeType decisive = saysNothing(byContent) ? byName : byContent;
    // This has to come before the permission test, or a photo on a drive that marks every file
    // executable would be refused.
    if (isMediaOrDocument(decisive))
        return {};

    // Reached by types on neither list, a zip archive as much as raw bytes. One execute bit is
    // enough, whether it belongs to owner, group or others and whoever is running the program:
    // mode 0755 is refused, 0644 is not.
    constexpr auto anyExecute = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (info.permissions() & anyExecute)
        return message;
    return {};
}

QString openFileIfSafe(const QString &path, const QString &shownName)
{
    const QString refusal = refusalToOpen(path, shownName);
    if (!refusal.isEmpty())
        return refusal;
    // refusalToOpen gives an empty answer for a missing file as well, so existence is tested again
    // before anything is handed to an opener.
    if (!QFileInfo::exists(path))
        return {};
    // fromLocalFile turns the path into a proper file URL; parsed as URL text, a "#" or "%" in a
    // file name would be misread. The desktop's answer is not passed on, so an empty return means
    // "not refused", not "an application started".
    if (opener())
        opener()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return {};
}

// The replacement stays in force for every later open in the process until this is called again,
// so a test that sets one has to pass an empty function when it ends.
void setFileOpenerForTesting(std::function<void(const QString &path)> replacement)
{
    opener() = std::move(replacement);
}

} // namespace vellomar::ui
