/*
 * Works out where files are filed and builds the starting rules. FileRulePaths::current picks the
 * four folders from environment variables first and the desktop's own folders last, while
 * defaultRules builds its rules around one downloads folder passed in by the caller. The installer
 * extensions exist as an earlier list and a current one, so that withCurrentInstallerList can tell
 * an untouched old rule from one the user edited.
 */
#include "filerules/FileRulePaths.h"

#include "platform/FileListing.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"

#include <QFileInfo>

namespace vellomar::filerules {
namespace {

std::optional<QString> setVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

FileRulePaths besideRoot(const QString &downloads, const QString &root)
{
    // Positional: downloads, documents, pictures, screenshots. The four are plain texts, so a
    // swapped pair would still compile.
    return FileRulePaths{downloads, platform::childPath(root, QStringLiteral("Documents")), platform::childPath(root, QStringLiteral("Pictures")),
                         platform::childPath(root, QStringLiteral("Pictures/Screenshots"))};
}

FileRule builtIn(const QUuid &id, const QString &name, FileRuleMatchMode mode, QList<FileRuleCondition> conditions,
                 FileRuleAction action)
{
    // Fields not set here keep their defaults: the rule is enabled, stops after a match, and with
    // no folder IDs covers every watched folder.
    FileRule rule;
    rule.id = id;
    rule.name = name;
    rule.matchMode = mode;
    rule.conditions = std::move(conditions);
    rule.action = std::move(action);
    return rule;
}

// The list the built-in rule held before it knew the Linux installers.
QStringList earlierInstallerExtensions()
{
    // Leave this list and its order as they are. withCurrentInstallerList compares it entry by
    // entry, so an added or moved extension would keep rules holding the old list from being
    // recognised.
    return {QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("zip"), QStringLiteral("tar"),
            QStringLiteral("gz"),  QStringLiteral("tgz"), QStringLiteral("7z"),  QStringLiteral("rar"),
            QStringLiteral("iso"), QStringLiteral("xip"), QStringLiteral("ipa")};
}

} // namespace

QStringList installerExtensions()
{
    return earlierInstallerExtensions()
        + QStringList{QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("appimage"), // lists hold lower case
                      QStringLiteral("flatpakref"), QStringLiteral("snap")};
}

QList<FileRule> withCurrentInstallerList(QList<FileRule> rules)
{
    const QStringList earlier = earlierInstallerExtensions();
    for (FileRule &rule : rules) {
        // Found by identifier, so a renamed rule is still updated. A second run changes nothing,
        // because the longer list no longer equals the earlier one.
        if (rule.id != kOldInstallersRuleID)
            continue;
        for (FileRuleCondition &condition : rule.conditions)
            if (condition.kind == FileRuleConditionKind::extensionIn && condition.texts == earlier)
                condition.texts = installerExtensions();
    }
    return rules;
}

FileRulePaths FileRulePaths::current()
{
    const auto downloadsRoot = setVariable("VELLOMAR_DOWNLOADS_ROOT");
    if (const auto root = setVariable("VELLOMAR_FILE_DEST_ROOT"))
        return besideRoot(downloadsRoot.value_or(platform::childPath(*root, QStringLiteral("Downloads"))), *root);
    if (downloadsRoot) {
        // Takes the parent by text alone. Trailing slashes go first, or the last slash found would
        // be the one at the end and the folder would become its own parent. "/data/in/" gives
        // "/data", "/in" gives "/", and a bare "in" gives ".". The size check keeps "/" from being
        // cut to nothing.
        QString parent = *downloadsRoot;
        while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
            parent.chop(1);
        const qsizetype slash = parent.lastIndexOf(QLatin1Char('/'));
        parent = slash > 0 ? parent.left(slash) : (slash == 0 ? QStringLiteral("/") : QStringLiteral("."));
        return besideRoot(*downloadsRoot, parent);
    }
    // The folders the desktop names (a moved or localised Downloads included). One that is
    // absent, because it is the home itself or above it, is looked for at its usual place,
    // where it shows as not found rather than making the whole home Downloads.
    using Layout = platform::HomeLayout;
    const auto standard = [](Layout::Folder which) {
        return Layout::folder(which).value_or(platform::childPath(Layout::home(), Layout::fallbackName(which)));
    };
    const QString pictures = standard(Layout::Folder::pictures);
    return FileRulePaths{standard(Layout::Folder::downloads), standard(Layout::Folder::documents), pictures,
                         platform::childPath(pictures, QStringLiteral("Screenshots"))};
}

bool FileRulePaths::isDocumentsRoot(const QString &folderPath, const FileRulePaths &paths)
{
    // Both sides are standardized because paths.documents can derive from an environment value
    // that was used as given.
    return platform::standardizedPath(folderPath) == platform::standardizedPath(paths.documents);
}

QList<FileRule> defaultRules(const QString &downloads, int64_t installerAgeDays)
{
    using Kind = FileRuleConditionKind;
    const QString base = platform::standardizedPath(platform::childPath(downloads, QStringLiteral("Vellomar")));
    const auto pdf = [] { return FileRuleCondition::extensionIn({QStringLiteral("pdf")}); };
    // Narrow rules stand before broad ones, and the order matters because built-in rules stop
    // after a match. Taken in list order, "invoice.pdf" goes to Finance before "Other PDFs", which
    // accepts any pdf, can claim it; a pdf naming both invoice and insurance also goes to Finance.
    return {
        builtIn(kScreenshotsRuleID, QStringLiteral("Screenshots"), FileRuleMatchMode::any,
                {FileRuleCondition::withText(Kind::nameContains, QStringLiteral("screenshot")),
                 FileRuleCondition::withText(Kind::nameContains, QStringLiteral("screen shot"))},
                FileRuleAction::moveToFolder(base + QStringLiteral("/Screenshots"))),
        builtIn(kFinancePDFsRuleID, QStringLiteral("Finance PDFs"), FileRuleMatchMode::all,
                {pdf(), FileRuleCondition::withText(Kind::nameContains, QStringLiteral("invoice"))},
                FileRuleAction::moveToFolder(base + QStringLiteral("/Finance"))),
        builtIn(kInsurancePDFsRuleID, QStringLiteral("Insurance PDFs"), FileRuleMatchMode::all,
                {pdf(), FileRuleCondition::withText(Kind::nameContains, QStringLiteral("insurance"))},
                FileRuleAction::moveToFolder(base + QStringLiteral("/Insurance"))),
        builtIn(kOtherPDFsRuleID, QStringLiteral("Other PDFs"), FileRuleMatchMode::all, {pdf()},
                FileRuleAction::sortIntoPattern(base, QStringLiteral("PDFs"))),
        builtIn(kOldInstallersRuleID, QStringLiteral("Old installers"), FileRuleMatchMode::all,
                {FileRuleCondition::extensionIn(installerExtensions()),
                 FileRuleCondition::withNumber(Kind::olderThanDays, installerAgeDays)},
                FileRuleAction::quarantine()),
        builtIn(kImagesRuleID, QStringLiteral("Images → Pictures"), FileRuleMatchMode::all,
                {FileRuleCondition::ofKind(core::MediaKind::photo)},
                FileRuleAction::moveToFolder(base + QStringLiteral("/Images"))),
    };
}

QStringList extraFolderPathsFromEnvironment()
{
    // An unset variable gives an empty list; "/a::/b" gives "/a" and "/b".
    return qEnvironmentVariable("VELLOMAR_FILE_EXTRA_FOLDERS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

} // namespace vellomar::filerules
