// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time helper for Lumenaro's artwork.
//
//   lumenaro-assettool ico <out.ico> <picture.xpm>...
//       writes a Windows icon file holding every given picture, largest first
//
// The icon file is written here rather than through Qt's "ico" image plugin
// because that plugin stores a single picture per file. Each entry is a
// classic 32-bit DIB with its 1-bit AND mask, which every version of Windows
// and every resource compiler understands.

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdint>

namespace {

void putU16(QByteArray &out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

void putU32(QByteArray &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xff));
}

// One icon image: BITMAPINFOHEADER, the colour pixels bottom-up in BGRA,
// then the AND mask (1 = transparent), rows padded to four bytes.
QByteArray iconEntryData(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int maskStride = ((width + 31) / 32) * 4;

    QByteArray data;
    putU32(data, 40);                           // header size
    putU32(data, static_cast<std::uint32_t>(width));
    putU32(data, static_cast<std::uint32_t>(height * 2)); // colour + mask
    putU16(data, 1);                            // planes
    putU16(data, 32);                           // bits per pixel
    putU32(data, 0);                            // BI_RGB
    putU32(data, static_cast<std::uint32_t>((width * 4 + maskStride) * height));
    putU32(data, 0);
    putU32(data, 0);
    putU32(data, 0);
    putU32(data, 0);

    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            data.append(static_cast<char>(qBlue(pixel)));
            data.append(static_cast<char>(qGreen(pixel)));
            data.append(static_cast<char>(qRed(pixel)));
            data.append(static_cast<char>(qAlpha(pixel)));
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = static_cast<char>(row.at(x / 8) | (0x80 >> (x % 8)));
        }
        data.append(row);
    }
    return data;
}

QByteArray iconFile(QList<QImage> pictures)
{
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const QImage &a, const QImage &b) { return a.width() > b.width(); });

    QByteArray out;
    putU16(out, 0);  // reserved
    putU16(out, 1);  // icon, not cursor
    putU16(out, static_cast<std::uint16_t>(pictures.size()));

    QList<QByteArray> entries;
    for (const QImage &picture : pictures)
        entries.append(iconEntryData(picture));

    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage &picture = pictures.at(i);
        // A size of 256 is written as 0.
        out.append(static_cast<char>(picture.width() & 0xff));
        out.append(static_cast<char>(picture.height() & 0xff));
        out.append('\0');   // no palette
        out.append('\0');   // reserved
        putU16(out, 1);     // planes
        putU16(out, 32);    // bits per pixel
        putU32(out, static_cast<std::uint32_t>(entries.at(i).size()));
        putU32(out, offset);
        offset += static_cast<std::uint32_t>(entries.at(i).size());
    }
    for (const QByteArray &entry : entries)
        out.append(entry);
    return out;
}

bool loadPicture(const QString &path, QImage &picture, QTextStream &err)
{
    picture = QImage(path);
    if (picture.isNull()) {
        err << "lumenaro-assettool: cannot read " << path << '\n';
        return false;
    }
    if (picture.width() > 256 || picture.height() > 256) {
        err << "lumenaro-assettool: " << path << " is larger than 256 pixels\n";
        return false;
    }
    return true;
}

int usage(QTextStream &err)
{
    err << "usage: lumenaro-assettool ico <out.ico> <picture>...\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return usage(err);

    const QString &command = args.at(1);
    if (command == QLatin1String("ico")) {
        QList<QImage> pictures;
        for (qsizetype i = 3; i < args.size(); ++i) {
            QImage picture;
            if (!loadPicture(args.at(i), picture, err))
                return 1;
            pictures.append(picture);
        }
        QSaveFile file(args.at(2));
        if (!file.open(QIODevice::WriteOnly) || file.write(iconFile(pictures)) < 0 || !file.commit()) {
            err << "lumenaro-assettool: cannot write " << args.at(2) << '\n';
            return 1;
        }
        return 0;
    }

    return usage(err);
}
