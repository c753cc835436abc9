#pragma once

#include "quarantine/QuarantineBrowserModel.h"
#include "platform/Error.h"

#include <QString>

#include <functional>

namespace vellomar::quarantine {

// The Quarantine screen's six display settings. They live in the standard preferences (an
// automated run uses its own suite instead, so a test never rewrites the user's layout), are
// read when the screen is built and written as soon as a control changes one. Main thread.
struct QuarantineDisplaySettings {
    QString displayModeRaw = QStringLiteral("list");
    QString sortKeyRaw = QStringLiteral("dateAdded");
    bool sortAscending = false;
    double detailPaneWidth = 360;
    double galleryListWidth = 300;
    double ribbonHeight = 152;

    // A stored text that names no mode shows the list; one that names no key sorts by date added.
    [[nodiscard]] QuarantineDisplayMode displayMode() const;
    [[nodiscard]] QuarantineSortKey sortKey() const;

    // The stored values where the preferences hold them, the defaults elsewhere.
    [[nodiscard]] static QuarantineDisplaySettings load();
    // Writes one setting by its key ("quarantineSortKey", …) with the value it has here, on the
    // preferences' worker (platform::storePreferenceSoon: load() reads it back at once);
    // `failed` hears why it could not, on the main thread.
    void storeSoon(const QString &key, std::function<void(const platform::Error &)> failed) const;
};

} // namespace vellomar::quarantine
