#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vellomar::media {

// Facts of a picture read from its headers and Exif, without decoding its pixels.
struct ImageProperties {
    // Size as the picture is shown: width and height swapped for an Exif orientation of 5
    // or more, stray values above 8 included (HEIF files state their shown size already).
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;
    // The Exif orientation (1…8) when the file states one.
    std::optional<int> orientation;
    // Lower-case name of the picture's format found from its contents ("jpeg", "png",
    // "heic", "tiff", …); none when unknown.
    std::optional<QString> contentType;
    // Make and model as one line, by cameraModelText.
    std::optional<QString> cameraModel;
    // The first Exif ISO speed rating.
    std::optional<qint64> isoSpeed;
    // Exif DateTimeOriginal read as local time.
    std::optional<QDateTime> captureDate;
    // The Exif carries a GPS block (even an empty one).
    bool hasLocation = false;
};

// Reads the properties of the picture at `path` (every format exiv2 or libheif reads, with
// Qt's image reader giving the size and type of the rest). None when the file is no readable
// picture at all. Blocking I/O; thread-safe; damaged input gives none or fewer facts.
[[nodiscard]] std::optional<ImageProperties> readImageProperties(const QString &path);

// The camera line from Exif make and model, each trimmed: the model alone when it begins
// with the make (compared in lower case), else the non-empty ones joined by a blank; none
// when both are empty.
[[nodiscard]] std::optional<QString> cameraModelText(const QString &make, const QString &model);

// "yyyy:MM:dd HH:mm:ss" read in the local time zone; none when it does not parse.
[[nodiscard]] std::optional<QDateTime> parseExifDateTime(const QString &text);

} // namespace vellomar::media
