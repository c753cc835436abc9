#include "core/MediaKind.h"

#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <cstdint>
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

QStringView lastComponent(const QString &path)
{
    return QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Lower-casing never shortens a text: a name longer than every name looked for is none of them.
constexpr qsizetype kLongestSpecialName = 10; // "dockerfile"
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

namespace {

// The skipped names are short: a longer one needs no lookup, and every listed file asks.
qsizetype longestIgnoredName()
{
    static const qsizetype longest = [] {
        qsizetype length = 0;
        for (const QString &name : ignoredFileNames())
            length = std::max(length, name.size());
        return length;
    }();
    return longest;
}

} // namespace

bool isIgnoredFileName(const QString &fileName)
{
    // Lower-casing never shortens a name, so a long one is lowered for nothing.
    const QStringView name = lastComponent(fileName);
    return name.size() <= longestIgnoredName() && isIgnoredLowerFileName(name.toString().toLower());
}

bool isIgnoredLowerFileName(const QString &lowerName)
{
    return lowerName.size() <= longestIgnoredName() && ignoredFileNames().contains(lowerName);
}

namespace {

bool isSidecarLowerName(QStringView lowerName)
{
    return lowerName.endsWith(QLatin1String(".heic.qt")) || lowerName.endsWith(QLatin1String(".heif.qt"))
        || lowerName.endsWith(QLatin1String(".jpg.qt")) || lowerName.endsWith(QLatin1String(".jpeg.qt"));
}

// An extension of up to 16 ASCII characters packed into two words, so that the look-up
// compares integers; none for anything longer or not ASCII, which no set holds.
using ExtensionKey = std::pair<uint64_t, uint64_t>;
constexpr qsizetype kLongestExtension = 16;

std::optional<ExtensionKey> extensionKey(QStringView extension)
{
    if (extension.size() > kLongestExtension)
        return std::nullopt;
    uint64_t words[2] = {0, 0};
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char16_t unit = extension.at(i).unicode();
        if (unit >= 0x80)
            return std::nullopt;
        words[i / 8] |= uint64_t(unit) << (8 * (i % 8));
    }
    return ExtensionKey{words[0], words[1]};
}

// The extension sets merged into one table sorted by key, so a file costs one binary search
// over integers and no copy: kinds are taken from the first set that has the extension, in
// the order classify tests them ("ts" is a video, not code).
const std::vector<std::pair<ExtensionKey, MediaKind>> &kindByExtension()
{
    static const std::vector<std::pair<ExtensionKey, MediaKind>> table = [] {
        std::vector<std::pair<ExtensionKey, MediaKind>> merged;
        const std::pair<const QSet<QString> *, MediaKind> inTestOrder[] = {
            {&photoExtensions(), MediaKind::photo}, {&videoExtensions(), MediaKind::video},
            {&audioExtensions(), MediaKind::audio}, {&codeExtensions(), MediaKind::code},
            {&documentExtensions(), MediaKind::document},
        };
        const auto add = [&merged](const QString &extension, MediaKind kind) {
            const auto key = extensionKey(extension);
            Q_ASSERT(key); // every set holds short ASCII extensions
            if (key)
                merged.emplace_back(*key, kind);
        };
        for (const auto &[extensions, kind] : inTestOrder)
            for (const QString &extension : *extensions)
                add(extension, kind);
        add(QStringLiteral("qt"), MediaKind::video);
        // Stable, so the first set's entry comes first among equal extensions.
        std::stable_sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return merged;
    }();
    return table;
}

std::optional<MediaKind> kindOfExtension(QStringView extension)
{
    const auto key = extensionKey(extension);
    if (!key)
        return std::nullopt;
    const auto &table = kindByExtension();
    const auto it = std::lower_bound(table.begin(), table.end(), *key,
                                     [](const auto &entry, const ExtensionKey &wanted) { return entry.first < wanted; });
    if (it == table.end() || it->first != *key)
        return std::nullopt;
    return it->second;
}

} // namespace

bool isSidecarName(const QString &path)
{
    return isSidecarLowerName(lastComponent(path).toString().toLower());
}

namespace {

MediaKind classifyLowerName(QStringView lowerName)
{
    if (isSidecarLowerName(lowerName))
        return MediaKind::video;
    const qsizetype dot = lowerName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot + 1 < lowerName.size())
        if (const auto kind = kindOfExtension(lowerName.mid(dot + 1)))
            return *kind;
    if (lowerName == QLatin1String("makefile") || lowerName == QLatin1String("dockerfile")
        || lowerName == QLatin1String("gemfile") || lowerName == QLatin1String("rakefile"))
        return MediaKind::code;
    return MediaKind::other;
}

// The kind of a name whose extension is plain ASCII, other than the sidecar's "qt", without
// lower-casing the name: scans and the rules classify every file they list. None when the
// whole name must be looked at. Lower-casing changes only A to Z in ASCII and never makes a
// dot, so the lowered name's extension is the lowered extension.
std::optional<MediaKind> classifyByAsciiExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 == name.size())
        return std::nullopt;
    const QStringView extension = name.mid(dot + 1);
    char16_t lower[kLongestExtension];
    if (extension.size() > kLongestExtension)
        return name.size() > kLongestSpecialName ? std::optional(MediaKind::other) : std::nullopt;
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char16_t unit = extension.at(i).unicode();
        if (unit >= 0x80)
            return std::nullopt;
        lower[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
    }
    const QStringView lowerExtension(lower, extension.size());
    if (lowerExtension == QLatin1String("qt"))
        return std::nullopt;
    if (const auto kind = kindOfExtension(lowerExtension))
        return kind;
    return name.size() > kLongestSpecialName ? std::optional(MediaKind::other) : std::nullopt;
}

} // namespace

MediaKind classify(const QString &path)
{
    const QStringView name = lastComponent(path);
    if (const auto kind = classifyByAsciiExtension(name))
        return *kind;
    return classifyLowerName(name.toString().toLower());
}

} // namespace vellomar::core
