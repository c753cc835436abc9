#pragma once

#include "utilities/UtilityModels.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Where Junk Sweep looks and what it must never touch: the ordered roots, the label and risk
// each root gives to what is found in it, cache folder names that are never listed and path
// fragments that protect a place wherever they stand. Stateless apart from the name set,
// which is built once; safe on any thread.
namespace vellomar::utilities::JunkCatalog {

enum class RootKind { caches, logs, temporary, derivedData, deviceSupport, simulatorCaches, mobileBackups };
[[nodiscard]] QString rawValue(RootKind kind);
[[nodiscard]] std::optional<RootKind> rootKindFromRawValue(const QString &raw);
[[nodiscard]] QList<RootKind> allRootKinds();

struct Root {
    RootKind kind = RootKind::caches;
    QString path;

    friend bool operator==(const Root &, const Root &) = default;
};

// The home folder whose "Library" the sweep uses: the real home (the fixture home in automated
// runs) when it holds a Library folder, else the process's home folder.
[[nodiscard]] QString userHomeForLibrary();

// The caches root: $XDG_CACHE_HOME, or the fixture home's ".cache" in automated runs. Empty when
// that is not an absolute path or is the home folder or a folder above it, so a misset
// variable can never make the sweep list the home folder itself.
[[nodiscard]] QString cachesRoot();

// Whether the sweep can see anything: the caches root can be listed, else the home folder.
[[nodiscard]] bool canReadLibrary();

// The roots in the order the sweep visits them, whether or not they exist: caches, logs, the
// application's private temporary folder, DerivedData, DeviceSupport, simulator caches, and
// iOS backups (left out when `automatedRun`: a fixture home has none). The folders other than
// caches and temporary keep their place under the home's Library, so on most Linux machines
// they are absent.
[[nodiscard]] QList<Root> roots(bool automatedRun);

// Whether the path text holds one of the protected fragments ("/Library/Keychains", …).
[[nodiscard]] bool isProtected(const QString &path);

// Cache folder names the caches scanner never lists, compared exactly.
[[nodiscard]] const QSet<QString> &protectedCacheNames();
// Whether the caches scanner leaves a folder of this name out: a protected name, or a system
// cache ("com.apple." without "dt.", so developer tools' caches stay listable).
[[nodiscard]] bool isSkippedCacheName(const QString &name);

// The label of what a root gives ("Caches", "Xcode DerivedData", …).
[[nodiscard]] QString label(RootKind kind);
// The risk of an item of that name found under a root of that kind.
[[nodiscard]] JunkRisk risk(RootKind kind, const QString &name);

} // namespace vellomar::utilities::JunkCatalog
