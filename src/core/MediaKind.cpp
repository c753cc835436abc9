#include "core/MediaKind.h"

#include <QFileInfo>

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

QString lowerExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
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

bool isSidecarName(const QString &path)
{
    const QString name = lastComponent(path).toLower();
    return name.endsWith(QLatin1String(".heic.qt")) || name.endsWith(QLatin1String(".heif.qt"))
        || name.endsWith(QLatin1String(".jpg.qt")) || name.endsWith(QLatin1String(".jpeg.qt"));
}

MediaKind classify(const QString &path)
{
    if (isSidecarName(path))
        return MediaKind::video;
    const QString name = lastComponent(path);
    const QString extension = lowerExtension(name);
    if (!extension.isEmpty()) {
        if (photoExtensions().contains(extension))
            return MediaKind::photo;
        if (videoExtensions().contains(extension) || extension == QLatin1String("qt"))
            return MediaKind::video;
        if (audioExtensions().contains(extension))
            return MediaKind::audio;
        if (codeExtensions().contains(extension))
            return MediaKind::code;
        if (documentExtensions().contains(extension))
            return MediaKind::document;
    }
    const QString lowerName = name.toLower();
    if (lowerName == QLatin1String("makefile") || lowerName == QLatin1String("dockerfile")
        || lowerName == QLatin1String("gemfile") || lowerName == QLatin1String("rakefile"))
        return MediaKind::code;
    return MediaKind::other;
}

} // namespace vellomar::core
