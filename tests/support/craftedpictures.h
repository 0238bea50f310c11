// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

// Hostile picture files: huge declared sizes over a few bytes, truncated
// data, pictures beyond the loader's memory budget, and content of other
// kinds under the names of pictures. Shared by the tests and the tool that
// measures what each costs to load.
namespace lumenaro::test {

struct CraftedPicture
{
    QString name;        // the file name it is shown under
    QByteArray bytes;
    int error = 0;       // the error number loading it must give
    qint64 budget = 0;   // the loader's memory budget for it; 0 keeps the loader's own
};

QList<CraftedPicture> craftedPictures();

// A JPEG whose frame header is patched to declare another size.
QByteArray withJpegSize(QByteArray jpeg, int width, int height);

// A GIF of a few dozen bytes whose screen and frame declare a size.
QByteArray tinyGif(quint16 width, quint16 height);

// A 24-bit BMP header declaring a size, followed by `dataBytes` bytes.
QByteArray bmpHeaderOnly(qint32 width, qint32 height, int dataBytes);

// Writes `value` as `size` little-endian bytes at `at`.
void setLe(QByteArray &bytes, qsizetype at, quint32 value, int size = 4);

// An arithmetic-coded JPEG of the picture with every row from `flatFrom` down
// in one colour, without its end marker: its encoder leaves out the zero
// bytes that end the data, so the data ends above the flat rows.
QByteArray arithmeticJpegOfFlatRows(QImage picture, int flatFrom);

// A progressive greyscale JPEG whose last scan, a full-precision AC scan,
// comes `repeats` times: each repeat is valid and walks every block.
QByteArray jpegScanBomb(QSize size, int repeats);

// A BMP carrying a PNG with `chunks` compressed text chunks before its
// pixels, each of which would inflate to `textBytes`.
QByteArray bmpPngTextBomb(const QImage &picture, int chunks, int textBytes);

// A PNG of the given size, depth (bits a sample) and colour type (as PNG
// numbers them), every sample 0, each row unfiltered; its data is deflated
// as it is made, at deflate's utmost (about 1,000 to 1), so the file stays
// small whatever the size.
QByteArray zeroPng(quint32 width, quint32 height, int bitDepth, int colourType, bool interlaced);

// The picture as an interlaced (Adam7) 8-bit RGB PNG, written by libpng.
QByteArray interlacedPng(const QImage &picture);

// A BMP whose pixels are the given PNG file, its header declaring the PNG's
// size.
QByteArray bmpCarryingPng(const QByteArray &png);

// A GIF whose one frame, as large as its screen, is all of colour 0: its
// LZW codes name ever longer runs of it, and once the code table is full,
// each code repeats the longest, some 4,000 pixels in 12 bits.
QByteArray longRunGif(quint16 width, quint16 height, bool interlaced);

struct LzwGifOptions
{
    int minimumCodeSize = 8; // 2 to 11; giflib writes no more than 8
    bool interlaced = false;
    int transparentIndex = -1;
    // Cut inside its last data sub-block, right after the byte that ends
    // the last pixel's code: no end code, terminator nor trailer.
    bool cutAfterLastPixel = false;
};

// A GIF of one frame from a Format_Indexed8 picture, its LZW data written
// here a code a pixel, at any minimum code size.
QByteArray lzwGif(const QImage &indexed, const LzwGifOptions &options = {});

// The JPEG with its last scan `repeats` times in a row.
QByteArray withLastScanRepeated(QByteArray jpeg, int repeats);

// A progressive greyscale JPEG of one flat colour, one DC scan and one
// full-precision AC scan, made row by row.
QByteArray flatProgressiveJpeg(QSize size);

// The JPEG with its first scan (header and data) `times` times in a row.
QByteArray withFirstScanRepeated(const QByteArray &jpeg, int times);

// A BMP that stores the JPEG file whole after its headers.
QByteArray bmpOfJpeg(const QByteArray &jpeg);

// The offset just past a JPEG's start-of-scan header: where the scan data
// begins; -1 when there is none.
qsizetype scanData(const QByteArray &jpeg);

} // namespace lumenaro::test
