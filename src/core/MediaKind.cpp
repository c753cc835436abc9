#include "core/MediaKind.h"

#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace vellomar::core {
namespace {

QSet<QString> makeSet(std::initializer_list<const char *> values)
{
    QSet<QString> set;
    set.reserve(static_cast<qsizetype>(values.size()));
    for (const char *value : values)
        set.insert(QString::fromLatin1(value));
    return set;
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QString rawValue(MediaKind kind)
{
    switch (kind) {
    case MediaKind::photo: return QStringLiteral("photo");
    case MediaKind::video: return QStringLiteral("video");
    case MediaKind::audio: return QStringLiteral("audio");
    case MediaKind::document: return QStringLiteral("document");
    case MediaKind::code: return QStringLiteral("code");
    case MediaKind::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

QString pluralTitle(MediaKind kind)
{
    switch (kind) {
    case MediaKind::photo: return QStringLiteral("Photos");
    case MediaKind::video: return QStringLiteral("Videos");
    case MediaKind::audio: return QStringLiteral("Audio");
    case MediaKind::document: return QStringLiteral("Documents");
    case MediaKind::code: return QStringLiteral("Code");
    case MediaKind::other: return QStringLiteral("Other");
    }
    return QStringLiteral("Other");
}

std::optional<MediaKind> mediaKindFromRawValue(const QString &text)
{
    for (MediaKind kind : kAllMediaKinds)
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

const QSet<QString> &photoExtensions()
{
    static const QSet<QString> set = makeSet({"jpg", "jpeg", "png", "heic", "heif", "gif", "webp", "tif", "tiff", "bmp",
                                              "raw", "cr2", "nef", "dng", "orf", "arw", "rw2", "srw", "pef"});
    return set;
}

const QSet<QString> &videoExtensions()
{
    static const QSet<QString> set = makeSet({"mp4", "mov", "m4v", "avi", "mkv", "mpg", "mpeg", "wmv", "webm", "flv",
                                              "3gp", "3g2", "mts", "m2ts", "vob", "ogv", "ts"});
    return set;
}

const QSet<QString> &audioExtensions()
{
    static const QSet<QString> set = makeSet({"mp3", "m4a", "aac", "wav", "flac", "aiff", "aif", "caf", "ogg", "wma",
                                              "opus", "oga", "alac", "mid", "midi", "ape", "dsf", "dff"});
    return set;
}

const QSet<QString> &documentExtensions()
{
    static const QSet<QString> set = makeSet(
        {"txt", "text", "rtf", "pdf", "doc", "docx", "docm", "dot", "dotx", "odt", "pages", "md", "markdown", "csv",
         "tsv", "xls", "xlsx", "xlsm", "xlsb", "ods", "numbers", "ppt", "pptx", "pptm", "odp", "key", "epub", "mobi",
         "azw", "azw3", "djvu", "tex", "log", "wpd", "odg", "vsd", "vsdx", "msg", "eml", "pub", "rtfd"});
    return set;
}

const QSet<QString> &codeExtensions()
{
    static const QSet<QString> set = makeSet(
        {"html", "htm", "xhtml", "css", "scss", "sass", "less", "js", "jsx", "mjs", "cjs", "ts", "tsx", "vue",
         "svelte", "java", "kt", "kts", "scala", "groovy", "c", "h", "cpp", "cc", "cxx", "hpp", "hh", "hxx", "m",
         "mm", "swift", "go", "rs", "py", "pyw", "rb", "php", "pl", "pm", "sh", "bash", "zsh", "fish", "ps1", "bat",
         "cmd", "sql", "xml", "xsl", "xsd", "json", "jsonc", "json5", "yaml", "yml", "toml", "ini", "cfg", "conf",
         "properties", "gradle", "cmake", "mk", "makefile", "graphql", "gql", "proto", "dart", "lua", "r", "jl", "ex",
         "exs", "erl", "hs", "elm", "clj", "cljs", "fs", "fsx", "vb", "cs", "fsproj", "csproj", "ipynb", "wasm",
         "asm", "s", "nix", "tf", "hcl", "dockerfile"});
    return set;
}

const QSet<QString> &ignoredFileNames()
{
    static const QSet<QString> set = {QStringLiteral(".ds_store"), QStringLiteral("thumbs.db"),
                                      QStringLiteral("desktop.ini"), QStringLiteral(".localized"),
                                      QStringLiteral("icon\r")};
    return set;
}

bool isIgnoredFileName(const QString &fileName)
{
    return isIgnoredLowerFileName(lastComponent(fileName).toLower());
}

bool isIgnoredLowerFileName(const QString &lowerName)
{
    // The skipped names are short: a longer one needs no lookup, and every listed file asks.
    static const qsizetype longest = [] {
        qsizetype length = 0;
        for (const QString &name : ignoredFileNames())
            length = std::max(length, name.size());
        return length;
    }();
    return lowerName.size() <= longest && ignoredFileNames().contains(lowerName);
}

namespace {

bool isSidecarLowerName(const QString &lowerName)
{
    return lowerName.endsWith(QLatin1String(".heic.qt")) || lowerName.endsWith(QLatin1String(".heif.qt"))
        || lowerName.endsWith(QLatin1String(".jpg.qt")) || lowerName.endsWith(QLatin1String(".jpeg.qt"));
}

// The extension sets merged into one table sorted by extension, so a file costs one binary
// search over short texts and no copy: kinds are taken from the first set that has the
// extension, in the order classify tests them ("ts" is a video, not code).
const std::vector<std::pair<QString, MediaKind>> &kindByExtension()
{
    static const std::vector<std::pair<QString, MediaKind>> table = [] {
        std::vector<std::pair<QString, MediaKind>> merged;
        const std::pair<const QSet<QString> *, MediaKind> inTestOrder[] = {
            {&photoExtensions(), MediaKind::photo}, {&videoExtensions(), MediaKind::video},
            {&audioExtensions(), MediaKind::audio}, {&codeExtensions(), MediaKind::code},
            {&documentExtensions(), MediaKind::document},
        };
        for (const auto &[extensions, kind] : inTestOrder)
            for (const QString &extension : *extensions)
                merged.emplace_back(extension, kind);
        merged.emplace_back(QStringLiteral("qt"), MediaKind::video);
        // Stable, so the first set's entry comes first among equal extensions.
        std::stable_sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return merged;
    }();
    return table;
}

std::optional<MediaKind> kindOfExtension(QStringView extension)
{
    const auto &table = kindByExtension();
    const auto it = std::lower_bound(table.begin(), table.end(), extension,
                                     [](const auto &entry, QStringView wanted) { return QStringView(entry.first) < wanted; });
    if (it == table.end() || QStringView(it->first) != extension)
        return std::nullopt;
    return it->second;
}

} // namespace

bool isSidecarName(const QString &path)
{
    return isSidecarLowerName(lastComponent(path).toLower());
}

MediaKind classify(const QString &path)
{
    // Lower-cased once: scans and the rules classify every file they list.
    const QString lowerName = lastComponent(path).toLower();
    if (isSidecarLowerName(lowerName))
        return MediaKind::video;
    const qsizetype dot = lowerName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot + 1 < lowerName.size())
        if (const auto kind = kindOfExtension(QStringView(lowerName).mid(dot + 1)))
            return *kind;
    if (lowerName == QLatin1String("makefile") || lowerName == QLatin1String("dockerfile")
        || lowerName == QLatin1String("gemfile") || lowerName == QLatin1String("rakefile"))
        return MediaKind::code;
    return MediaKind::other;
}

} // namespace vellomar::core
