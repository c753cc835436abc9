#pragma once

#include <QString>

// The folders that are Vellomar's and never the user's to file from: its support, settings and
// cache folders, its own Quarantine folder, the Quarantine folder chosen now (unless that is a
// home or a standard folder, or holds one) and the Trash. Watched, a pass would plan the
// quarantined or trashed files as the user's own. Folders that once received parked files are
// the user's. The fixture home of an automated run lies below the support folder and is the
// user's home for that run, so it is not among them.
namespace vellomar::filerules {

// Whether `folder` is one of those folders or lies inside one, links resolved. Reads the
// Quarantine folder preferences; any thread.
[[nodiscard]] bool isKeptByVellomar(const QString &folder);

// "<folder> is kept by Vellomar, so it cannot be watched.", the folder shown with `home` as "~".
[[nodiscard]] QString keptByVellomarText(const QString &folder, const QString &home);

} // namespace vellomar::filerules
