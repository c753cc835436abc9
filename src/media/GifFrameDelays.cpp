#include "media/GifFrameDelays.h"

#include <QFile>

namespace vellomar::media {
namespace {

constexpr char kExtension = 0x21;
constexpr char kImage = 0x2c;
constexpr char kTrailer = 0x3b;
constexpr quint8 kGraphicControl = 0xf9;

// Size of a colour table announced by a packed flags byte; 0 when it has none.
qint64 colorTableBytes(quint8 flags)
{
    return (flags & 0x80) ? 3 * (qint64(1) << ((flags & 0x07) + 1)) : 0;
}

// Skips data sub-blocks up to their zero terminator; false at the end of the file.
bool skipSubBlocks(QFile &file)
{
    for (;;) {
        char length = 0;
        if (!file.getChar(&length))
            return false;
        if (length == 0)
            return true;
        if (!file.seek(file.pos() + quint8(length)))
            return false;
    }
}

} // namespace

QList<double> gifFrameDelays(const QString &path)
{
    QList<double> delays;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return delays;
    const QByteArray header = file.read(13);
    if (header.size() != 13 || !header.startsWith("GIF"))
        return delays;
    if (!file.seek(13 + colorTableBytes(quint8(header.at(10)))))
        return delays;

    // A graphic control extension sets the delay of the next image only.
    double pendingDelay = 0;
    char introducer = 0;
    while (file.getChar(&introducer) && introducer != kTrailer) {
        if (introducer == kExtension) {
            char label = 0;
            if (!file.getChar(&label))
                break;
            if (quint8(label) == kGraphicControl) {
                const QByteArray block = file.read(6);
                if (block.size() != 6)
                    break;
                const int hundredths = quint8(block.at(2)) | (quint8(block.at(3)) << 8);
                pendingDelay = hundredths / 100.0;
                if (block.at(5) != 0 && !skipSubBlocks(file))
                    break;
            } else if (!skipSubBlocks(file)) {
                break;
            }
        } else if (introducer == kImage) {
            const QByteArray descriptor = file.read(9);
            if (descriptor.size() != 9 || !file.seek(file.pos() + colorTableBytes(quint8(descriptor.at(8))) + 1))
                break;
            if (!skipSubBlocks(file))
                break;
            delays.append(pendingDelay);
            pendingDelay = 0;
        } else {
            break;
        }
    }
    return delays;
}

} // namespace vellomar::media
