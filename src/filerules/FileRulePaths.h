#pragma once

#include "filerules/FileRuleModel.h"

#include <QString>
#include <QUuid>

// The four standard folders the built-in rules and the rule editor file into, the fixed
// identifiers other parts of the application recognise, and the six built-in rules.
namespace vellomar::filerules {

struct FileRulePaths {
    QString downloads;
    QString documents;
    QString pictures;
    QString screenshots;

    // The folders for this process, read from the environment at every call:
    // VELLOMAR_FILE_DEST_ROOT (root of all four; VELLOMAR_DOWNLOADS_ROOT may still move
    // Downloads), else VELLOMAR_DOWNLOADS_ROOT (the others beside it), else the home's
    // standard folders (HomeLayout; an absent one at its usual place below the home).
    // A variable set to the empty text counts as unset; values are used as given.
    [[nodiscard]] static FileRulePaths current();

    // Whether `folderPath`, standardized, is exactly the Documents folder (not a subfolder).
    [[nodiscard]] static bool isDocumentsRoot(const QString &folderPath, const FileRulePaths &paths);

    friend bool operator==(const FileRulePaths &, const FileRulePaths &) = default;
};

inline const QUuid kDownloadsFolderID = QUuid::fromString(QStringLiteral("55555555-5555-5555-5555-555555555555"));
inline const QUuid kOtherPDFsRuleID = QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
inline const QUuid kImagesRuleID = QUuid::fromString(QStringLiteral("22222222-2222-2222-2222-222222222222"));
inline const QUuid kOldInstallersRuleID = QUuid::fromString(QStringLiteral("33333333-3333-3333-3333-333333333333"));
inline const QUuid kScreenshotsRuleID = QUuid::fromString(QStringLiteral("44444444-4444-4444-4444-444444444444"));
inline const QUuid kFinancePDFsRuleID = QUuid::fromString(QStringLiteral("66666666-6666-6666-6666-666666666666"));
inline const QUuid kInsurancePDFsRuleID = QUuid::fromString(QStringLiteral("77777777-7777-7777-7777-777777777777"));

// The six built-in rules, filing into the folder "Vellomar" inside `downloads`; the
// "Old installers" rule quarantines installers older than `installerAgeDays`.
[[nodiscard]] QList<FileRule> defaultRules(const QString &downloads, int64_t installerAgeDays);

// The extensions of the built-in "Old installers" rule: the Mac ones, then the Linux ones.
[[nodiscard]] QStringList installerExtensions();
// The rules with an "Old installers" rule that still holds exactly the list of earlier
// versions given today's list; a list the user edited stays as it is.
[[nodiscard]] QList<FileRule> withCurrentInstallerList(QList<FileRule> rules);

// The folders named by VELLOMAR_FILE_EXTRA_FOLDERS (split at ":", empty pieces dropped, each
// used as given), in order.
[[nodiscard]] QStringList extraFolderPathsFromEnvironment();

} // namespace vellomar::filerules
