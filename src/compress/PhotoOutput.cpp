/*
 * Decides the type and name of a photo's new file from the original's extension and the chosen
 * format, never from the file's contents. photoOutputName relies on photoOutputType, so name and
 * encoding agree on the family.
 */
#include "compress/PhotoOutput.h"

#include "compress/FileNames.h"

namespace vellomar::compress {

std::optional<ImageType> imageTypeForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg") || lower == QLatin1String("jpe"))
        return ImageType::jpeg;
    if (lower == QLatin1String("heif"))
        return ImageType::heif;
    if (lower == QLatin1String("heic"))
        return ImageType::heic;
    return std::nullopt;
}

bool conformsTo(ImageType type, ImageType other)
{
    // One-way: heic conforms to heif, but heif does not conform to heic.
    return type == other || (type == ImageType::heic && other == ImageType::heif);
}

ImageType photoOutputType(const QString &originalPath, PhotoOutputFormat format)
{
    switch (format) {
    case PhotoOutputFormat::heic: return ImageType::heic;
    case PhotoOutputFormat::jpeg: return ImageType::jpeg;
    case PhotoOutputFormat::sameAsOriginal: break;
    }
    // With sameAsOriginal, "a.HEIC" stays HEIC, while "a.heif", "a.png" and a name without an
    // extension become JPEG.
    const auto original = imageTypeForExtension(splitFileName(originalPath).extension);
    return original && conformsTo(*original, ImageType::heic) ? ImageType::heic : ImageType::jpeg;
}

QString photoOutputName(const QString &originalPath, PhotoOutputFormat format)
{
    const FileNameParts parts = splitFileName(originalPath);
    const ImageType output = photoOutputType(originalPath, format);
    if (!parts.extension.isEmpty()) {
        const auto original = imageTypeForExtension(parts.extension);
        // Keeps the original spelling: "a.JPG" written as JPEG stays "a.JPG", and "a.heif" written
        // as HEIC stays "a.heif". "a.png" written as JPEG becomes "a.jpeg".
        if (original && (conformsTo(output, *original) || conformsTo(*original, output)))
            return parts.base + QLatin1Char('.') + parts.extension;
    }
    return parts.base + (output == ImageType::heic ? QStringLiteral(".heic") : QStringLiteral(".jpeg"));
}

} // namespace vellomar::compress
