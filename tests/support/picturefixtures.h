// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <functional>

// Makers of BMP, GIF and JPEG test files, written from scratch so that every
// header field and every byte of a damaged file is under the test's control.

namespace lumenaro::test {

// A picture of solid square blocks, each block its own colour, so that even
// a lossy format keeps the colour at the middle of every block.
QImage blockPicture(QSize size, int block = 16);

// Sixteen well apart colours, for pictures of only a few colours.
QList<QRgb> distinctColours();

// The same picture as Format_Indexed8 with an exact colour table (the
// picture must have at most 256 colours).
QImage indexedPicture(const QImage &picture);

// A native path held in a QByteArray as the program's escaped string
// (filenames.h).
QString pathFromNative(const QByteArray &native);

// Writes bytes to a file named by a path that may hold escaped non-UTF-8
// bytes (see filenames.h), with POSIX calls on the native name.
bool writeNativeFile(const QString &path, const QByteArray &bytes);
// The path of a file called `name` (raw bytes, perhaps not UTF-8) in dir.
QString nativeNamedPath(const QString &dir, const QByteArray &name);

// The picture as a PNG file, through Qt.
QByteArray pngBytes(const QImage &picture);

// --- JPEG, through libjpeg -------------------------------------------------

struct JpegOptions
{
    bool progressive = false;
    int quality = 95;
    bool grayscale = false;
    bool cmyk = false;          // Adobe-style inverted CMYK
    bool arithmetic = false;    // arithmetic coding instead of Huffman
    bool scanPerComponent = false; // sequential, each component in a scan of its own
    bool fullPrecisionScans = false; // progressive: one DC scan, then each component's AC in one scan
    QSize sampling{2, 2};       // of the luma: 2x2 is 4:2:0, 2x1 4:2:2, 1x1 4:4:4
    int appMarkers = 0;         // APP1 segments of filler bytes before the scan
    int appMarkerSize = 60000;  // bytes in each of those segments
};

QByteArray jpegBytes(const QImage &picture, const JpegOptions &options = {});
// A picture produced row by row (3 bytes R, G, B per pixel), so that a very
// large JPEG never needs the whole picture in memory.
QByteArray jpegBytes(QSize size, const std::function<void(int y, uchar *rgb)> &row,
                     const JpegOptions &options = {});
bool writeJpeg(const QString &path, const QImage &picture, bool progressive = false);
// A JPEG of the picture cut to its first third: a damaged picture.
QByteArray damagedJpeg(const QImage &picture);

// The TIFF types an orientation may be stored as: the standard's SHORT, and
// the LONG and SLONG some writers use.
enum class ExifType { Short = 3, Long = 4, SignedLong = 9 };

// The TIFF structure of an Exif block that gives only an orientation
// (1 to 8; other values for hostile files), in either byte order.
QByteArray exifOrientation(int orientation, bool bigEndian = false, ExifType type = ExifType::Short);
// The JPEG with an APP1 Exif segment of `tiff` right after its start marker.
QByteArray withExif(QByteArray jpeg, const QByteArray &tiff);

// --- BMP -------------------------------------------------------------------

// Jpeg and Png store the picture as a whole JPEG or PNG file after the
// headers, with no bits per pixel of their own.
enum class BmpEncoding { Rgb, Bitfields, Rle8, Rle4, Jpeg, Png };

struct BmpOptions
{
    int bitsPerPixel = 24;   // 1, 2, 4 and 8 need a Format_Indexed8 picture
    BmpEncoding encoding = BmpEncoding::Rgb;
    bool topDown = false;    // negative height
    int headerSize = 40;     // 12, 40, 108 or 124; 16 and 64 are OS/2 2.x's
    std::array<quint32, 3> masks = {}; // bit fields; zero picks 5-6-5 or 8-8-8
    // Where each 16- or 32-bit pixel keeps the picture's alpha; written in
    // the header for bit fields (after the other masks, as
    // BI_ALPHABITFIELDS, with a 40-byte header), but not for plain pixels,
    // whose alpha then fills bits the format leaves unused.
    quint32 alphaMask = 0;
};

QByteArray bmpBytes(const QImage &picture, const BmpOptions &options = {});
bool writeBmp(const QString &path, const QImage &picture, const BmpOptions &options = {});

// --- GIF, through giflib ---------------------------------------------------

struct GifOptions
{
    QSize screen{};          // the logical screen; empty means the frame's size
    QPoint offset{};         // where the frame sits on the screen
    bool interlaced = false;
    int transparentIndex = -1;
};

// One frame from a Format_Indexed8 picture and its colour table.
QByteArray gifBytes(const QImage &indexed, const GifOptions &options = {});
bool writeGif(const QString &path, const QImage &indexed, const GifOptions &options = {});

} // namespace lumenaro::test
