#include "core/MediaKind.h"

#include <QFileInfo>
#include <QHash>

#include <utility>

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
    return ignoredFileNames().contains(lastComponent(fileName).toLower());
}

namespace {

bool isSidecarLowerName(const QString &lowerName)
{
    return lowerName.endsWith(QLatin1String(".heic.qt")) || lowerName.endsWith(QLatin1String(".heif.qt"))
        || lowerName.endsWith(QLatin1String(".jpg.qt")) || lowerName.endsWith(QLatin1String(".jpeg.qt"));
}

// The extension sets merged into one table, so a file costs one lookup: kinds are inserted
// from the last tested to the first, so an extension in two sets gets the earlier kind ("ts"
// is a video, not code).
const QHash<QString, MediaKind> &kindByExtension()
{
    static const QHash<QString, MediaKind> table = [] {
        QHash<QString, MediaKind> merged;
        const std::pair<const QSet<QString> *, MediaKind> laterFirst[] = {
            {&documentExtensions(), MediaKind::document}, {&codeExtensions(), MediaKind::code},
            {&audioExtensions(), MediaKind::audio},       {&videoExtensions(), MediaKind::video},
            {&photoExtensions(), MediaKind::photo},
        };
        for (const auto &[extensions, kind] : laterFirst)
            for (const QString &extension : *extensions)
                merged.insert(extension, kind);
        merged.insert(QStringLiteral("qt"), MediaKind::video);
        return merged;
    }();
    return table;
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
    if (dot >= 0 && dot + 1 < lowerName.size()) {
        const auto it = kindByExtension().constFind(lowerName.mid(dot + 1));
        if (it != kindByExtension().constEnd())
            return it.value();
    }
    if (lowerName == QLatin1String("makefile") || lowerName == QLatin1String("dockerfile")
        || lowerName == QLatin1String("gemfile") || lowerName == QLatin1String("rakefile"))
        return MediaKind::code;
    return MediaKind::other;
}

} // namespace vellomar::core
