#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vellomar::platform {

// The one answer to "where is the home, and where are its standard folders" for the whole
// program. Everything that needs the home or Downloads, Documents… asks here, so a moved or
// localised folder (the XDG user directories) and the fixture home of an automated run are
// seen the same way everywhere. Thread-safe; every call reads the environment afresh (tests
// change HOME and the XDG variables between cases).
class HomeLayout final {
public:
    enum class Folder { desktop, documents, downloads, movies, music, pictures };

    // The user's own home: $HOME when set and absolute, else the user database entry. The
    // same under an automated run.
    [[nodiscard]] static QString userHome();

    // The home Vellomar works in: under an automated run the fixture home (created with its
    // standard folders when missing), else userHome().
    [[nodiscard]] static QString home();
    // The fixture home when this run is automated, else none. Which home the process works in
    // is one fact for the whole run: every folder below asks here, and so does the removal
    // gate's fence around the fixture home, so no engine can be built with another answer.
    [[nodiscard]] static std::optional<QString> automatedRunHome();

    // The cache folder of the home Vellomar works in: $XDG_CACHE_HOME, or the fixture home's
    // ".cache" in an automated run.
    [[nodiscard]] static QString cacheFolder();
    // The Trash of the home Vellomar works in: the user's Trash ($XDG_DATA_HOME/Trash), or
    // the fixture home's ".local/share/Trash" in an automated run.
    [[nodiscard]] static QString trashFolder();

    // The fixture home of an automated run:
    // <data>/Vellomar/UITestHomes/<suite>, with its standard folders created when missing.
    [[nodiscard]] static QString fixtureHome();
    // Where the fixture home is, without making it or its folders.
    [[nodiscard]] static QString fixtureHomePath();

    // The home whose "Library" folder the utilities look in: home() when it has one, else
    // userHome().
    [[nodiscard]] static QString libraryHome();

    // Where the standard folder is: the XDG user directory (QStandardPaths), else
    // <home>/<Name>; under an automated run the fixture home's own subfolder. The folder may
    // not exist. None when it resolves (links followed) to the home itself or a folder above
    // it: xdg-user-dirs writes "$HOME/" for a folder the user removed, and such a folder
    // counts as absent, exactly as a missing one, so nothing treats the whole home as
    // Downloads or Documents.
    [[nodiscard]] static std::optional<QString> folder(Folder which);

    // Every standard folder that is not absent, in the order of Folder.
    [[nodiscard]] static QStringList standardFolders();

    // The English name of the folder's fallback below the home ("Downloads").
    [[nodiscard]] static QString fallbackName(Folder which);
};

} // namespace vellomar::platform
