#include "CompressTestSupport.h"

#include "compress/OutputCheck.h"
#include "compress/PhotoEncoder.h"
#include "media/ExifReader.h"
#include "media/HeifFile.h"
#include "media/ImageDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include <gtest/gtest.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
namespace fixtures = vellomar::media::testing;

namespace {

struct ReadBack {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;

    [[nodiscard]] bool hasExif(const char *key) const { return exif.findKey(Exiv2::ExifKey(key)) != exif.end(); }
    [[nodiscard]] std::string exifText(const char *key) const
    {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string() : it->toString();
    }
    [[nodiscard]] bool hasGps() const
    {
        for (const auto &datum : exif)
            if (datum.groupName() == "GPSInfo")
                return true;
        return false;
    }
};

ReadBack readBack(const QString &path)
{
    vellomar::media::ensureExiv2Initialised();
    ReadBack result;
    auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
    image->readMetadata();
    result.exif = image->exifData();
    result.xmp = image->xmpData();
    result.iptc = image->iptcData();
    if (result.exif.empty())
        if (auto contents = vellomar::media::readExif(path))
            result.exif = contents->exif;
    return result;
}

// A camera JPEG: turned by its orientation tag, located, signed by body and camera serial
// numbers, with the same facts again in XMP and IPTC, and an Exif thumbnail.
QString writeCameraPhoto(const QString &path, int width = 320, int height = 200)
{
    writePhoto(path, width, height);
    vellomar::media::ensureExiv2Initialised();
    auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "EOS";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.CameraSerialNumber"] = "CAM-123";
    exif["Exif.Photo.BodySerialNumber"] = "BODY-456";
    exif["Exif.Photo.LensModel"] = "50mm";
    exif["Exif.Photo.DateTimeOriginal"] = "2021:07:04 10:11:12";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "52/1 31/1 0/1";
    QImage thumbnail = fixtures::detailedImage(32, 20);
    QByteArray thumbnailJpeg;
    QBuffer buffer(&thumbnailJpeg);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "JPEG");
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnailJpeg.constData()),
                                            static_cast<long>(thumbnailJpeg.size()));
    Exiv2::XmpData xmp;
    xmp["Xmp.exif.GPSLatitude"] = "52,31.0N";
    xmp["Xmp.aux.SerialNumber"] = "BODY-456";
    xmp["Xmp.aux.LensSerialNumber"] = "LENS-789";
    xmp["Xmp.dc.title"] = "Harbour";
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.City"] = "Amsterdam";
    image->setExifData(exif);
    image->setXmpData(xmp);
    image->setIptcData(iptc);
    image->writeMetadata();
    return path;
}

StepResult encode(const QString &original, const QString &output, CompressionSettings settings = {},
                  PhotoTreatment treatment = PhotoTreatment::compress)
{
    return encodePhoto(original, output, treatment, settings);
}

QSize storedSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.size();
}

} // namespace

TEST(PhotoEncoder, JpegKeepsItsPixelsAndEveryTagButTheThumbnail)
{
    auto folder = makeFolder();
    const QString original = writeCameraPhoto(folder->filePath(QStringLiteral("camera.jpg")));
    const QString output = folder->filePath(QStringLiteral("out.jpg"));
    ASSERT_EQ(encode(original, output), std::nullopt);

    const ReadBack back = readBack(output);
    EXPECT_EQ(storedSize(output), QSize(320, 200));
    EXPECT_EQ(back.exifText("Exif.Image.Orientation"), "6");
    EXPECT_EQ(back.exifText("Exif.Image.Make"), "Canon");
    EXPECT_EQ(back.exifText("Exif.Image.CameraSerialNumber"), "CAM-123");
    EXPECT_TRUE(back.hasGps());
    EXPECT_FALSE(back.xmp.empty());
    EXPECT_FALSE(back.iptc.empty());
    EXPECT_EQ(Exiv2::ExifThumbC(back.exif).copy().size_, 0);
}

TEST(PhotoEncoder, StrippingLeavesNothingThatIdentifiesCameraOrPlace)
{
    auto folder = makeFolder();
    const QString original = writeCameraPhoto(folder->filePath(QStringLiteral("camera.jpg")));
    CompressionSettings settings;
    settings.removeIdentifyingMetadata = true;
    for (const auto format : {PhotoOutputFormat::jpeg, PhotoOutputFormat::heic}) {
        const QString output = folder->filePath(format == PhotoOutputFormat::jpeg ? QStringLiteral("s.jpg")
                                                                                    : QStringLiteral("s.heic"));
        SCOPED_TRACE(output.toStdString());
        settings.photoFormat = format;
        ASSERT_EQ(encode(original, output, settings), std::nullopt);
        const ReadBack back = readBack(output);
        for (const char *key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.CameraSerialNumber",
                                "Exif.Photo.BodySerialNumber", "Exif.Photo.LensModel"})
            EXPECT_FALSE(back.hasExif(key)) << key;
        EXPECT_FALSE(back.hasGps());
        // The same facts sit in XMP and IPTC: neither survives.
        EXPECT_TRUE(back.xmp.empty());
        EXPECT_TRUE(back.iptc.empty());
        EXPECT_EQ(back.exifText("Exif.Photo.DateTimeOriginal"), "2021:07:04 10:11:12");
    }
}

TEST(PhotoEncoder, UprightPixelsGetOrientationOne)
{
    auto folder = makeFolder();
    // JPEG turned by its tag, written as HEIC: the pixels are turned instead.
    const QString original = writeCameraPhoto(folder->filePath(QStringLiteral("turned.jpg")));
    CompressionSettings settings;
    settings.photoFormat = PhotoOutputFormat::heic;
    const QString heic = folder->filePath(QStringLiteral("turned.heic"));
    ASSERT_EQ(encode(original, heic, settings), std::nullopt);
    EXPECT_EQ(vellomar::media::heifTypeName(heic), QStringLiteral("heic"));
    EXPECT_EQ(vellomar::media::readHeifInfo(heic)->displaySize, QSize(200, 320));
    EXPECT_EQ(readBack(heic).exifText("Exif.Image.Orientation"), "1");
    EXPECT_EQ(vellomar::media::readHeifInfo(heic)->imageCount, 1);

    // HEIC original stored with its own rotation, written as JPEG.
    const QString heicOriginal = folder->filePath(QStringLiteral("IMG.HEIC"));
    ASSERT_EQ(fixtures::writeHeic(heicOriginal, fixtures::detailedImage(320, 200), 6,
                                  fixtures::exifBlock({{"Exif.Image.Orientation", "6"}})),
              QString());
    settings.photoFormat = PhotoOutputFormat::jpeg;
    const QString jpeg = folder->filePath(QStringLiteral("IMG.jpeg"));
    ASSERT_EQ(encode(heicOriginal, jpeg, settings), std::nullopt);
    EXPECT_EQ(storedSize(jpeg), QSize(200, 320));
    EXPECT_EQ(readBack(jpeg).exifText("Exif.Image.Orientation"), "1");
}

TEST(PhotoEncoder, RefusalsNameTheOriginal)
{
    auto folder = makeFolder();
    QImage transparent(64, 64, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const QString png = folder->filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(fixtures::writeImage(png, transparent, "png"));
    const QString fake = fixtures::writeBytes(folder->filePath(QStringLiteral("fake.jpg")), "not a picture at all");

    EXPECT_EQ(encode(png, folder->filePath(QStringLiteral("logo.jpeg"))), StepResult(CompressionError::unsupported(QStringLiteral("logo.png"))));
    CompressionSettings heic;
    heic.photoFormat = PhotoOutputFormat::heic;
    EXPECT_EQ(encode(png, folder->filePath(QStringLiteral("logo.heic")), heic), std::nullopt);
    EXPECT_TRUE(vellomar::media::readHeifInfo(folder->filePath(QStringLiteral("logo.heic")))->hasAlpha);

    const StepResult unreadable = encode(fake, folder->filePath(QStringLiteral("fake-out.jpg")));
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(failureMessage(*unreadable), QStringLiteral("fake.jpg couldn’t be read, so it was left alone."));
    EXPECT_FALSE(QFile::exists(folder->filePath(QStringLiteral("fake-out.jpg"))));
}

TEST(PhotoEncoder, QualityIsClampedAndStillOnlyUsesItsOwn)
{
    auto folder = makeFolder();
    const QString original = writePhoto(folder->filePath(QStringLiteral("q.jpg")), 256, 160);
    const auto encodedBytes = [&](double quality, PhotoTreatment treatment) {
        CompressionSettings settings;
        settings.photoQuality = quality;
        const QString output = folder->filePath(QStringLiteral("out-%1.jpg").arg(QUuid::createUuid().toString(QUuid::Id128)));
        EXPECT_EQ(encode(original, output, settings, treatment), std::nullopt);
        return readAll(output);
    };
    EXPECT_EQ(encodedBytes(7.0, PhotoTreatment::compress), encodedBytes(1.0, PhotoTreatment::compress));
    EXPECT_EQ(encodedBytes(-2.0, PhotoTreatment::compress), encodedBytes(0.0, PhotoTreatment::compress));
    EXPECT_EQ(encodedBytes(0.1, PhotoTreatment::stillOnly), encodedBytes(0.95, PhotoTreatment::compress));
    EXPECT_LT(encodedBytes(0.3, PhotoTreatment::compress).size(), encodedBytes(0.9, PhotoTreatment::compress).size());
}

TEST(PhotoEncoder, JpegKindsAndMisnamedFilesComeOutAsReadableJpegs)
{
    auto folder = makeFolder();
    const QImage picture = fixtures::detailedImage(200, 120);
    const QString grey = folder->filePath(QStringLiteral("grey.jpg"));
    ASSERT_TRUE(fixtures::writeImage(grey, picture.convertToFormat(QImage::Format_Grayscale8), "jpeg", 95));
    const QString misnamed = folder->filePath(QStringLiteral("really-a-png.jpg"));
    ASSERT_TRUE(fixtures::writeImage(misnamed, picture, "png"));
    const QString colour = folder->filePath(QStringLiteral("colour.jpg"));
    ASSERT_TRUE(fixtures::writeImage(colour, picture, "jpeg", 95));
    for (const QString &original : {grey, misnamed, colour}) {
        SCOPED_TRACE(original.toStdString());
        const QString output = original + QStringLiteral(".out.jpg");
        ASSERT_EQ(encode(original, output), std::nullopt);
        QImageReader reader(output);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), QSize(200, 120));
        // The picture is the same picture: the bright left half stays brighter than the right.
        EXPECT_GT(qGray(back.pixel(20, 60)), qGray(back.pixel(180, 60)));
    }
}

namespace {

// Where a baseline JPEG's scan data begins: just after its start-of-scan segment.
qsizetype scanDataStart(const QByteArray &jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return -1;
    const int length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

// `bytes` put into the middle of the scan data, where no stuffed 0xFF is split.
QByteArray damagedScan(const QByteArray &jpeg, const QByteArray &bytes)
{
    const qsizetype start = scanDataStart(jpeg);
    qsizetype at = start + (jpeg.size() - start) / 2;
    while (static_cast<unsigned char>(jpeg[at - 1]) == 0xFF || static_cast<unsigned char>(jpeg[at]) == 0xFF)
        ++at;
    return jpeg.left(at) + bytes + jpeg.mid(at);
}

} // namespace

// A JPEG whose picture does not decode cleanly is left alone as unreadable, whether the
// decoder fails outright part-way (a second frame header in the scan) or papers over the
// damage with grey (an end marker half-way): never a re-encoded copy of the damage, and never
// mistaken for a failure to write.
TEST(PhotoEncoder, ADamagedJpegIsUnreadableWhateverItBecomes)
{
    auto folder = makeFolder();
    const QByteArray whole = readAll(writePhoto(folder->filePath(QStringLiteral("whole.jpg")), 640, 480));
    ASSERT_GT(scanDataStart(whole), 0);
    const QByteArray secondFrame("\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
    const struct {
        const char *name;
        QByteArray bytes;
    } originals[] = {
        {"a second frame header in the scan", damagedScan(whole, secondFrame)},
        {"an end marker half-way", damagedScan(whole, QByteArray("\xFF\xD9", 2))},
    };
    for (const auto &damaged : originals) {
        for (const PhotoOutputFormat format : {PhotoOutputFormat::jpeg, PhotoOutputFormat::heic}) {
            SCOPED_TRACE(std::string(damaged.name) + (format == PhotoOutputFormat::heic ? " into HEIC" : " into JPEG"));
            const QString original = fixtures::writeBytes(folder->filePath(QStringLiteral("scan.jpg")), damaged.bytes);
            CompressionSettings settings;
            settings.photoFormat = format;
            const QString output = folder->filePath(QStringLiteral("out-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
            EXPECT_EQ(encode(original, output, settings), StepResult(CompressionError::unreadable(QStringLiteral("scan.jpg"))));
            EXPECT_FALSE(QFile::exists(output));
            QFile::remove(original);
        }
    }
}

namespace {

// Where the last scan's data begins: just after the last start-of-scan segment (a baseline
// file has one scan, a progressive file ten or so).
qsizetype lastScanDataStart(const QByteArray &jpeg)
{
    const qsizetype sos = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return -1;
    const int length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

// A place half-way through the last scan's data where no stuffed 0xFF is split.
qsizetype middleOfLastScan(const QByteArray &jpeg)
{
    const qsizetype start = lastScanDataStart(jpeg);
    qsizetype at = start + (jpeg.size() - 2 - start) / 2;
    while (static_cast<unsigned char>(jpeg[at - 1]) == 0xFF || static_cast<unsigned char>(jpeg[at]) == 0xFF)
        ++at;
    return at;
}

// A baseline JPEG with a restart marker after every row of blocks, as some cameras write.
QByteArray jpegWithRestarts(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct encoder {};
    jpeg_error_mgr errors {};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = static_cast<JDIMENSION>(rgb.width());
    encoder.image_height = static_cast<JDIMENSION>(rgb.height());
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 95, TRUE);
    encoder.restart_in_rows = 1;
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(encoder.next_scanline)));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// `stray` put just before the first marker `code` found at or after `from`; the bytes as they
// were when there is none.
QByteArray strayBefore(const QByteArray &jpeg, unsigned char code, const QByteArray &stray, qsizetype from = 0)
{
    const QByteArray marker{"\xFF", 1};
    const qsizetype at = jpeg.indexOf(QByteArray(marker).append(char(code)), from);
    return at < 0 ? jpeg : jpeg.left(at) + stray + jpeg.mid(at);
}

// What libjpeg says as it decodes a file: the marker each run of stray bytes it skipped came
// before, and -1 for any other warning or an error.
struct StrayByteListener {
    jpeg_error_mgr manager {};
    std::jmp_buf jump {};
    std::vector<int> heard;
};

void strayByteListenerHears(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto &listener = *reinterpret_cast<StrayByteListener *>(info->err);
    listener.heard.push_back(listener.manager.msg_code == JWRN_EXTRANEOUS_DATA ? listener.manager.msg_parm.i[1] : -1);
}

[[noreturn]] void strayByteListenerFails(j_common_ptr info)
{
    auto &listener = *reinterpret_cast<StrayByteListener *>(info->err);
    listener.heard.push_back(-1);
    std::longjmp(listener.jump, 1);
}

// Kept apart from the function that owns the vector, so no destructor lives across the jump.
void decodeListening(StrayByteListener &listener, jpeg_decompress_struct &decoder, const QByteArray &jpeg, JSAMPLE *row)
{
    if (setjmp(listener.jump) != 0)
        return;
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&decoder, TRUE);
    decoder.scale_denom = 8;
    jpeg_start_decompress(&decoder);
    JSAMPROW rows[1] = {row};
    while (decoder.output_scanline < decoder.output_height)
        jpeg_read_scanlines(&decoder, rows, 1);
    jpeg_finish_decompress(&decoder);
}

std::vector<int> strayByteMarkersHeard(const QByteArray &jpeg)
{
    StrayByteListener listener;
    jpeg_decompress_struct decoder {};
    decoder.err = jpeg_std_error(&listener.manager);
    listener.manager.emit_message = strayByteListenerHears;
    listener.manager.error_exit = strayByteListenerFails;
    jpeg_create_decompress(&decoder);
    std::vector<JSAMPLE> row(4096 * 3);
    decodeListening(listener, decoder, jpeg, row.data());
    jpeg_destroy_decompress(&decoder);
    return listener.heard;
}

// Where each scan's coded data begins and ends (the next marker that is not a restart).
QList<std::pair<qsizetype, qsizetype>> scanDataSpans(const QByteArray &jpeg)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2)); sos >= 0; sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2), sos + 2)) {
        const int length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
        const qsizetype start = sos + 2 + length;
        qsizetype end = start;
        while (end + 1 < jpeg.size()) {
            const auto next = static_cast<unsigned char>(jpeg[end + 1]);
            if (static_cast<unsigned char>(jpeg[end]) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7))
                break;
            ++end;
        }
        spans.append({start, end});
        sos = end - 2;
    }
    return spans;
}

// A progressive file damaged half-way through the data of one of its scans (`garbage` put in,
// or written over as many bytes) in a way libjpeg reports only as stray bytes before a later
// Huffman table or scan header: the scan's data stops making sense, the decoder ends it early
// and skips the rest. The first scan where that happens; empty when none does.
QByteArray midScanDamageSeenAsStrayBytes(const QByteArray &jpeg, const QByteArray &garbage, bool inserted)
{
    for (const auto &[start, end] : scanDataSpans(jpeg)) {
        qsizetype at = start + (end - start) / 2;
        while (at < end && (static_cast<unsigned char>(jpeg[at - 1]) == 0xFF || static_cast<unsigned char>(jpeg[at]) == 0xFF))
            ++at;
        if (at + garbage.size() >= end)
            continue;
        const QByteArray damaged = inserted ? jpeg.left(at) + garbage + jpeg.mid(at)
                                            : jpeg.left(at) + garbage + jpeg.mid(at + garbage.size());
        const std::vector<int> heard = strayByteMarkersHeard(damaged);
        const bool onlyStrayBytesBeforeATableOrScan =
            !heard.empty() && std::ranges::all_of(heard, [](int marker) { return marker == 0xC4 || marker == 0xDA; });
        if (onlyStrayBytesBeforeATableOrScan)
            return damaged;
    }
    return {};
}

QByteArray progressiveJpeg(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(98);
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(picture));
    return bytes;
}

} // namespace

// An original is unreadable only when its picture is not all there, told by what libjpeg's
// warnings say, not by when they come (a progressive file reports everything before its
// first row): a file that lacks only its end marker, or carries stray bytes among its tables
// before the first scan or before the end marker, decodes to the same pixels as the whole file
// and is compressed; a cut scan, missing scans, corrupt entropy data or stray bytes once a
// scan's data has begun (before a restart marker, a later table or scan header, where bytes
// garbled or inserted inside a scan show) leave it alone.
TEST(PhotoEncoder, AJpegIsUnreadableOnlyWhenItsPictureIsNotAllThere)
{
    auto folder = makeFolder();
    const QImage picture = fixtures::detailedImage(640, 480);
    const QByteArray baseline = readAll(writePhoto(folder->filePath(QStringLiteral("baseline.jpg")), 640, 480));
    const QByteArray progressive = progressiveJpeg(picture);
    ASSERT_GT(progressive.count(QByteArray("\xFF\xDA", 2)), 2) << "not progressive";
    const QByteArray endMarker("\xFF\xD9", 2);
    // A restart marker where the file has none: the coded data stops short of the picture.
    const QByteArray corrupt("\x5A\xC3\xFF\xD3\x3C\x96", 6);
    const QByteArray restarts = jpegWithRestarts(picture);
    ASSERT_GT(restarts.count(QByteArray("\xFF\xD1", 2)), 0) << "no restart markers";
    const QByteArray stray("stray bytes\0\0\x01", 14);
    const QByteArray garbage("\x5A\xC3\x3C\x96\xA5\x69\x0F\xE1", 8);
    for (const auto &[layout, whole] : {std::pair{"baseline", baseline}, std::pair{"progressive", progressive},
                                        std::pair{"with restart markers", restarts}}) {
        ASSERT_TRUE(whole.endsWith(endMarker));
        const QByteArray body = whole.left(whole.size() - 2);
        const qsizetype middle = middleOfLastScan(whole);
        const bool progressiveLayout = std::string(layout) == "progressive";
        const qsizetype firstScanData = scanDataSpans(whole).first().first;
        const struct {
            const char *name;
            QByteArray bytes;
            bool compressed;
        } rows[] = {
            {"end marker missing", body, true},
            {"stray bytes before the end marker", body + stray + endMarker, true},
            {"stray bytes before the quantisation tables", strayBefore(whole, 0xDB, stray), true},
            {"stray bytes before the Huffman tables", strayBefore(whole, 0xC4, stray), true},
            {"stray bytes before the start of a scan", strayBefore(whole, 0xDA, stray), true},
            {"stray bytes before a restart marker", strayBefore(whole, 0xD1, stray, lastScanDataStart(whole)), false},
            // Only a progressive file has tables and scans after its first scan's data; there,
            // libjpeg cannot tell stray bytes from the rest of a scan it ended early.
            {"stray bytes before a later Huffman table", progressiveLayout ? strayBefore(whole, 0xC4, stray, firstScanData) : QByteArray(), false},
            {"stray bytes before a later scan", progressiveLayout ? strayBefore(whole, 0xDA, stray, firstScanData) : QByteArray(), false},
            {"bytes garbled in a scan", progressiveLayout ? midScanDamageSeenAsStrayBytes(whole, garbage, false) : QByteArray(), false},
            {"bytes inserted in a scan", progressiveLayout ? midScanDamageSeenAsStrayBytes(whole, garbage, true) : QByteArray(), false},
            {"cut in the middle of a scan", whole.left(middle), false},
            {"missing its last scans", whole.left(whole.lastIndexOf(QByteArray("\xFF\xDA", 2))), std::string(layout) == "baseline"},
            {"corrupt entropy data", whole.left(middle) + corrupt + whole.mid(middle), false},
        };
        for (const auto &row : rows) {
            // A file with one scan has no picture at all without it; only one with restart
            // markers can have bytes before one.
            if ((std::string(layout) != "progressive" && std::string(row.name) == "missing its last scans")
                || (std::string(layout) != "with restart markers" && std::string(row.name) == "stray bytes before a restart marker")
                || (!progressiveLayout && row.bytes.isEmpty()))
                continue;
            ASSERT_FALSE(row.bytes.isEmpty()) << layout << ", " << row.name << ": no such damage found";
            ASSERT_NE(row.bytes, whole) << row.name;
            // Damage inside a scan is real: its pixels are not the whole file's.
            if (std::string(row.name).starts_with("bytes ")) {
                EXPECT_NE(QImage::fromData(row.bytes, "jpeg"), QImage::fromData(whole, "jpeg")) << layout << ", " << row.name;
            }
            // Bytes between segments hide nothing of the picture: decoded, it is the whole file's.
            if (row.compressed && std::string(row.name).starts_with("stray bytes")) {
                EXPECT_EQ(QImage::fromData(row.bytes, "jpeg"), QImage::fromData(whole, "jpeg")) << layout << ", " << row.name;
            }
            for (const PhotoOutputFormat format : {PhotoOutputFormat::jpeg, PhotoOutputFormat::heic}) {
                SCOPED_TRACE(std::string(layout) + ", " + row.name + (format == PhotoOutputFormat::heic ? ", into HEIC" : ", into JPEG"));
                const QString original = fixtures::writeBytes(folder->filePath(QStringLiteral("camera.jpg")), row.bytes);
                CompressionSettings settings;
                settings.photoFormat = format;
                const QString output =
                    folder->filePath(QStringLiteral("out-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
                const StepResult result = encode(original, output, settings);
                if (row.compressed) {
                    EXPECT_EQ(result, std::nullopt);
                    EXPECT_EQ(verifyOutput(output, vellomar::core::MediaKind::photo, QStringLiteral("camera.jpg")),
                              std::nullopt);
                    EXPECT_EQ(vellomar::media::decodeImageAs(output, format == PhotoOutputFormat::heic ? QStringLiteral("heic")
                                                                                             : QStringLiteral("jpg"))
                                  .size(),
                              QSize(640, 480));
                } else {
                    EXPECT_EQ(result, StepResult(CompressionError::unreadable(QStringLiteral("camera.jpg"))));
                    EXPECT_FALSE(QFile::exists(output));
                }
                QFile::remove(output);
                QFile::remove(original);
            }
        }
    }
}
