#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vellomar::platform {

// The suite named by VELLOMAR_TEST_SUITE when it is a safe file name
// ([A-Za-z0-9._-]+, not "." or ".."); none otherwise. The name goes into paths,
// so anything else is ignored as if unset.
[[nodiscard]] std::optional<QString> testSuiteName();
[[nodiscard]] bool isValidTestSuiteName(const QString &name);

// $XDG_DATA_HOME (default ~/.local/share): the stand-in for Application Support.
[[nodiscard]] QString applicationSupportDirectory();

// The application's own support folder: <data>/Vellomar, or <data>/Vellomar/Test/<suite>.
// Not created here; writers create it when they first write.
[[nodiscard]] QString supportDirectory();

// $XDG_CONFIG_HOME (default ~/.config).
[[nodiscard]] QString configDirectory();

// $XDG_CACHE_HOME (default ~/.cache).
[[nodiscard]] QString cacheDirectory();

// `base`/`components…`, each component created when missing (mode 0700) and accepted only as
// a real folder of this user, never a link; none otherwise.
[[nodiscard]] std::optional<QString> ownFolderBelow(const QString &base, const QStringList &components);

// The private temporary folder $XDG_CACHE_HOME/Vellomar/tmp, created with mode 0700.
// Everything the application writes "to the temporary folder" goes here, never to /tmp.
// When that folder or its parent is a link (or not this user's), a fresh private folder
// made for this run is used instead, and a warning says so once.
[[nodiscard]] QString privateTempDirectory();

} // namespace vellomar::platform
