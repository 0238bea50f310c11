// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/bmpdecoder.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytereader.h"
#include "platform/pictures/bytesource.h"
#include "platform/pictures/jpegdecoder.h"
#include "platform/pictures/pngdecoder.h"

#include "platform/errors/runtimeerror.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace lumenaro::decode {

namespace {

enum Compression : quint32 {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitfields = 3,
    BiJpeg = 4, // a whole JPEG file after the headers
    BiPng = 5,  // a whole PNG file after the headers
    BiAlphaBitfields = 6,
    BiCmyk = 11,
    BiCmykRle4 = 13,
    // OS/2 2.x gives 3 and 4 other meanings.
    Os2Huffman = 3,
    Os2Rle24 = 4,
};

constexpr qint64 FileHeaderSize = 14;
constexpr qint64 CoreHeaderSize = 12;
constexpr qint64 LargestHeaderSize = 124;

quint32 le16(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Reads exactly n bytes at pos, or fails: a short read means the file ends
// before its header says it does.
void readExactly(ByteSource &source, qint64 pos, void *buffer, qint64 n)
{
    if (source.readAt(pos, buffer, n) == n)
        return;
    if (source.errorNumber() != 0)
        raiseError(source.errorNumber());
    raiseDamaged();
}

struct BmpHeader
{
    qint64 pixelOffset = 0;
    qint64 headerSize = 0;
    qint64 paletteOffset = 0;
    qint64 width = 0;
    qint64 height = 0; // rows, always positive
    bool topDown = false;
    int bitsPerPixel = 0;
    quint32 compression = BiRgb;
    quint32 imageSize = 0; // bytes of pixel data; 0 for uncompressed pixels
    quint32 coloursUsed = 0;
    std::array<quint32, 3> masks{}; // red, green, blue
    bool hasMasks = false;
    // Transparency, from bit fields only: the fourth byte of a plain 32-bit
    // pixel is unused by the format's own definition, whatever it holds
    // (as PIL, Qt and bmpsuite's reference renderings read it), so a file
    // marks its alpha as meant only by giving it a mask.
    quint32 alphaMask = 0;
};

BmpHeader readHeader(ByteSource &source)
{
    uchar bytes[FileHeaderSize + LargestHeaderSize + 16] = {};
    // Too short to say which header follows: nothing shows this is a BMP
    // rather than a few letters that begin with "BM".
    if (source.size() < FileHeaderSize + 4 && source.errorNumber() == 0)
        raiseError(Err::InvalidPicture);
    readExactly(source, 0, bytes, FileHeaderSize + 4);

    BmpHeader h;
    h.pixelOffset = le32(bytes + 10);
    h.headerSize = le32(bytes + 14);
    uchar *dib = bytes + FileHeaderSize;
    int planes = 0;

    if (h.headerSize == CoreHeaderSize) {
        // OS/2 1.x and Windows 2.x: 16-bit sizes, rows always bottom-up.
        readExactly(source, FileHeaderSize, dib, CoreHeaderSize);
        h.width = le16(dib + 4);
        h.height = le16(dib + 6);
        planes = int(le16(dib + 8));
        h.bitsPerPixel = int(le16(dib + 10));
        // 16 and 32 bits were never defined for this header, but writers
        // use it for them (ImageMagick's BMP2): the usual 5-5-5 and 8-8-8.
    } else {
        // The Windows headers and their OS/2 2.x cousin share one layout;
        // a shorter header simply lacks the later fields.
        // Any other size: "BM" was no signature, just the first two letters
        // of something else.
        switch (h.headerSize) {
        case 16: case 40: case 52: case 56: case 64: case 108: case LargestHeaderSize:
            break;
        default:
            raiseError(Err::InvalidPicture);
        }
        readExactly(source, FileHeaderSize, dib, h.headerSize);
        const qint32 width = qint32(le32(dib + 4));
        const qint32 height = qint32(le32(dib + 8));
        if (height == std::numeric_limits<qint32>::min())
            raiseDamaged();
        h.width = width;
        h.topDown = height < 0;
        h.height = height < 0 ? -qint64(height) : qint64(height);
        planes = int(le16(dib + 12));
        h.bitsPerPixel = int(le16(dib + 14));
        if (h.headerSize >= 20)
            h.compression = le32(dib + 16);
        if (h.headerSize >= 24)
            h.imageSize = le32(dib + 20);
        if (h.headerSize >= 36)
            h.coloursUsed = le32(dib + 32);
        const bool os2 = h.headerSize == 16 || h.headerSize == 64;
        if (os2 && h.compression > BiRle4) {
            // Fax-coded black and white, or runs of 24-bit pixels: OS/2's
            // own, well formed but not decoded here.
            if ((h.compression == Os2Huffman && h.bitsPerPixel == 1)
                || (h.compression == Os2Rle24 && h.bitsPerPixel == 24))
                raiseError(Err::InvalidPicture);
            raiseDamaged();
        }
        if (!os2 && h.compression >= BiCmyk && h.compression <= BiCmykRle4)
            raiseError(Err::InvalidPicture); // CMYK, for printers only
        qint64 masksEnd = FileHeaderSize + h.headerSize;
        if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
            h.hasMasks = true;
            if (h.headerSize == 40) {
                // The masks follow the header, unless the pixels start right
                // there: some writers mark 16- and 32-bit pixels as bit
                // fields and leave the masks out, meaning the usual ones.
                const qint64 count = h.compression == BiAlphaBitfields ? 4 : 3;
                const qint64 room = h.pixelOffset - masksEnd;
                if (room >= 3 * 4) {
                    const qint64 present = room >= count * 4 ? count : 3;
                    readExactly(source, masksEnd, dib + 40, present * 4);
                    masksEnd += present * 4;
                } else {
                    h.hasMasks = false;
                }
            }
            for (int i = 0; i < 3 && h.hasMasks; ++i)
                h.masks[size_t(i)] = le32(dib + 40 + 4 * i);
            // The alpha mask: in the header from its 56-byte version on, or
            // after the other three for BI_ALPHABITFIELDS (otherwise the
            // bytes there stay zero).
            // A mask beyond a 16-bit pixel's bits is no alpha at all.
            if (h.hasMasks)
                h.alphaMask = le32(dib + 52) & (h.bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu);
        }
        h.paletteOffset = masksEnd;
    }
    if (h.headerSize == CoreHeaderSize)
        h.paletteOffset = FileHeaderSize + CoreHeaderSize;

    if (h.width <= 0 || h.height <= 0 || planes != 1)
        raiseDamaged();
    switch (h.compression) {
    case BiRgb:
        if (h.bitsPerPixel == 64)
            raiseError(Err::InvalidPicture); // 16-bit channels of linear light
        if (h.bitsPerPixel != 1 && h.bitsPerPixel != 2 && h.bitsPerPixel != 4 && h.bitsPerPixel != 8
            && h.bitsPerPixel != 16 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32)
            raiseDamaged();
        break;
    case BiRle8:
        if (h.bitsPerPixel != 8)
            raiseDamaged();
        break;
    case BiRle4:
        if (h.bitsPerPixel != 4)
            raiseDamaged();
        break;
    case BiBitfields:
    case BiAlphaBitfields:
        if (h.bitsPerPixel != 16 && h.bitsPerPixel != 32)
            raiseDamaged();
        break;
    case BiJpeg:
    case BiPng:
        break; // the embedded file has its own depth
    default:
        raiseDamaged();
    }
    if (h.pixelOffset < h.paletteOffset || h.pixelOffset > source.size())
        raiseDamaged();
    return h;
}

using Palette = std::array<QRgb, 256>;

Palette readPalette(ByteSource &source, const BmpHeader &h)
{
    Palette palette;
    palette.fill(qRgb(0, 0, 0));
    if (h.bitsPerPixel > 8)
        return palette;
    const qint64 entrySize = h.headerSize == CoreHeaderSize ? 3 : 4;
    qint64 count = h.coloursUsed != 0 ? qMin<qint64>(h.coloursUsed, 256) : qint64(1) << h.bitsPerPixel;
    count = qMin(count, (h.pixelOffset - h.paletteOffset) / entrySize);
    uchar bytes[256 * 4];
    readExactly(source, h.paletteOffset, bytes, count * entrySize);
    for (qint64 i = 0; i < count; ++i) {
        const uchar *e = bytes + i * entrySize;
        palette[size_t(i)] = qRgb(e[2], e[1], e[0]);
    }
    return palette;
}

// One colour channel of a bit-field pixel, scaled to eight bits and
// rounded, as bmpsuite's reference renderings scale it (a field of 5 bits
// at 31 is 255, one of 11 bits at 1023 is 127).
struct Channel
{
    quint32 mask = 0;
    int shift = 0;
    bool wide = false; // more than eight bits: scaled as each pixel comes
    quint32 top = 0; // the field's largest value
    std::array<uchar, 256> scale{};

    explicit Channel(quint32 m)
        : mask(m)
    {
        if (mask == 0)
            return;
        shift = std::countr_zero(mask);
        const quint32 field = mask >> shift;
        if ((field & (field + 1)) != 0)
            raiseDamaged(); // the bits of a channel must be contiguous
        top = field;
        wide = std::popcount(field) > 8;
        if (wide)
            return;
        for (quint32 v = 0; v <= top; ++v)
            scale[v] = uchar((v * 255 + top / 2) / top);
    }

    uchar operator()(quint32 pixel) const
    {
        const quint32 v = (pixel & mask) >> shift;
        if (!wide)
            return scale[v];
        return uchar((quint64(v) * 255 + top / 2) / top);
    }
};

void convertIndexed(const uchar *in, QRgb *out, int width, int bits, const Palette &palette)
{
    switch (bits) {
    case 8:
        for (int x = 0; x < width; ++x)
            out[x] = palette[in[x]];
        break;
    case 4:
        for (int x = 0; x < width; ++x)
            out[x] = palette[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
    case 2:
        for (int x = 0; x < width; ++x)
            out[x] = palette[(in[x >> 2] >> (6 - 2 * (x & 3))) & 0x03];
        break;
    case 1:
        for (int x = 0; x < width; ++x)
            out[x] = palette[(in[x >> 3] >> (7 - (x & 7))) & 0x01];
        break;
    }
}

void convertBgr(const uchar *in, QRgb *out, int width, int bytesPerPixel)
{
    for (int x = 0; x < width; ++x, in += bytesPerPixel)
        out[x] = qRgb(in[2], in[1], in[0]);
}

// Pixels with an alpha mask come out premultiplied, as the image holds them.
void convertFields(const uchar *in, QRgb *out, int width, int bytesPerPixel,
                   const Channel &r, const Channel &g, const Channel &b, const Channel &a)
{
    if (a.mask == 0) {
        for (int x = 0; x < width; ++x, in += bytesPerPixel) {
            const quint32 pixel = bytesPerPixel == 2 ? le16(in) : le32(in);
            out[x] = qRgb(r(pixel), g(pixel), b(pixel));
        }
        return;
    }
    for (int x = 0; x < width; ++x, in += bytesPerPixel) {
        const quint32 pixel = bytesPerPixel == 2 ? le16(in) : le32(in);
        out[x] = qPremultiply(qRgba(r(pixel), g(pixel), b(pixel), a(pixel)));
    }
}

// The bytes from one row to the next of uncompressed pixels, once it is
// sure that all the rows the header declares are in the file.
qint64 checkedStride(const ByteSource &source, const BmpHeader &h)
{
    const qint64 bits = h.bitsPerPixel;
    const qint64 stride = (h.width * bits + 31) / 32 * 4;
    const qint64 lastRowBytes = (h.width * bits + 7) / 8;
    const qint64 room = source.size() - h.pixelOffset - lastRowBytes;
    if (room < 0 || (h.height - 1) > room / stride)
        raiseDamaged(); // the pixels would run past the end of the file
    return stride;
}

// The most bytes of rows read at once: the visible rows of a picture as
// large as a screen come in one or two reads.
constexpr qint64 RowSpan = 8 * 1024 * 1024;

// Rows stored one after the other, each padded to four bytes: read only
// the visible rows, of each only the visible columns. The visible rows are
// one stretch of the file, read forward in few large reads: on a share far
// away each read costs a round trip, a row at a time going backwards (the
// bottom-up order of most files) would cost one per row. Where the rows are
// much wider than what shows, each row's visible part is read on its own.
void readUncompressed(ByteSource &source, const BmpHeader &h, qint64 stride, QImage &image)
{
    const qint64 bits = h.bitsPerPixel;
    const Palette palette = readPalette(source, h);
    std::array<quint32, 3> masks = h.masks;
    if (!h.hasMasks || masks == std::array<quint32, 3>{}) {
        masks = bits == 16 ? std::array<quint32, 3>{0x7C00, 0x03E0, 0x001F}
                           : std::array<quint32, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(h.alphaMask);
    const bool plainBgr = h.alphaMask == 0
        && (bits == 24 || (bits == 32 && masks == std::array<quint32, 3>{0xFF0000, 0x00FF00, 0x0000FF}));

    const int width = image.width();
    const qint64 rows = image.height();
    const qint64 needed = (qint64(width) * bits + 7) / 8;
    // Skipping what lies between two rows' visible parts costs no more than
    // reading it when it is no larger than those parts.
    const bool together = stride - needed <= qMax<qint64>(needed, 64 * 1024);
    const qint64 rowsPerRead = together ? qBound<qint64>(1, RowSpan / stride, rows) : 1;
    std::vector<uchar> block(static_cast<size_t>((rowsPerRead - 1) * stride + needed));
    // The visible rows in the order the file holds them.
    const qint64 firstFileRow = h.topDown ? 0 : h.height - rows;
    for (qint64 done = 0; done < rows;) {
        const qint64 count = qMin(rowsPerRead, rows - done);
        const qint64 fileRow = firstFileRow + done;
        readExactly(source, h.pixelOffset + fileRow * stride, block.data(), (count - 1) * stride + needed);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 y = h.topDown ? fileRow + i : h.height - 1 - (fileRow + i);
            const uchar *row = block.data() + i * stride;
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
            if (bits <= 8)
                convertIndexed(row, out, width, int(bits), palette);
            else if (plainBgr)
                convertBgr(row, out, width, int(bits / 8));
            else
                convertFields(row, out, width, int(bits / 8), red, green, blue, alpha);
        }
        done += count;
    }
}

// Run-length encoded rows, decoded in file order; only the visible rows
// are kept. Pixels the runs skip keep the first palette colour.
void readRunLength(ByteSource &source, const BmpHeader &h, QImage &image)
{
    const Palette palette = readPalette(source, h);
    image.fill(palette[0]);
    const bool fourBits = h.compression == BiRle4;
    const qint64 visibleWidth = image.width();
    const qint64 visibleHeight = image.height();

    source.seek(h.pixelOffset);
    ByteReader in(source);
    qint64 x = 0;
    qint64 fileRow = 0;
    QRgb *line = nullptr; // the current row when it is visible
    auto enterRow = [&] {
        const qint64 y = h.topDown ? fileRow : h.height - 1 - fileRow;
        line = y < visibleHeight ? reinterpret_cast<QRgb *>(image.scanLine(int(y))) : nullptr;
    };
    // Top-down data is finished once the rows below the visible part start.
    auto done = [&] { return fileRow >= h.height || (h.topDown && fileRow >= visibleHeight); };
    enterRow();

    while (!done()) {
        const uchar count = in.take();
        const uchar value = in.take();
        if (count > 0) {
            // A run of one index, or for four bits two alternating ones.
            if (line) {
                const qint64 end = qMin(x + count, visibleWidth);
                for (qint64 i = x; i < end; ++i)
                    line[i] = palette[fourBits ? ((i - x) & 1 ? value & 0x0F : value >> 4) : value];
            }
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of row
            x = 0;
            ++fileRow;
            if (!done())
                enterRow();
            break;
        case 1: // end of picture
            return;
        case 2: { // move right and down
            const uchar dx = in.take();
            const uchar dy = in.take();
            x += dx;
            if (dy > 0) {
                fileRow += dy;
                if (!done())
                    enterRow();
            }
            break;
        }
        default: { // literal indices, padded to a 16-bit boundary
            const int pixels = value;
            const int bytes = fourBits ? (pixels + 1) / 2 : pixels;
            for (int b = 0; b < bytes; ++b) {
                const uchar byte = in.take();
                if (!line)
                    continue;
                if (fourBits) {
                    const qint64 first = x + 2 * b;
                    if (first < visibleWidth)
                        line[first] = palette[byte >> 4];
                    if (first + 1 < visibleWidth && 2 * b + 1 < pixels)
                        line[first + 1] = palette[byte & 0x0F];
                } else if (x + b < visibleWidth) {
                    line[x + b] = palette[byte];
                }
            }
            if (bytes & 1)
                in.take();
            x += pixels;
            break;
        }
        }
    }
}

// A JPEG or PNG file stored whole after the headers: decoded as such, at
// its own size.
Picture decodeEmbedded(ByteSource &source, const BmpHeader &h, QSize region)
{
    const qint64 rest = source.size() - h.pixelOffset;
    const qint64 length = h.imageSize > 0 && h.imageSize <= rest ? qint64(h.imageSize) : rest;
    SliceByteSource embedded(source, h.pixelOffset, length);
    return h.compression == BiJpeg ? decodeJpeg(embedded, region) : decodePng(embedded, region);
}

} // namespace

Picture decodeBmp(ByteSource &source, QSize region)
{
    const BmpHeader h = readHeader(source);
    if (h.compression == BiJpeg || h.compression == BiPng)
        return decodeEmbedded(source, h, region);
    if (h.width > std::numeric_limits<int>::max() || h.height > std::numeric_limits<int>::max())
        raiseDamaged();
    const QSize full(int(h.width), int(h.height));
    const bool runLength = h.compression == BiRle8 || h.compression == BiRle4;
    const qint64 stride = runLength ? 0 : checkedStride(source, h);
    // What shows through transparent pixels is the background they are
    // drawn over (picturesurface.cpp).
    QImage image = allocateVisible(visibleSize(full, region), h.alphaMask != 0 ? QImage::Format_ARGB32_Premultiplied
                                                                              : QImage::Format_RGB32);
    if (runLength)
        readRunLength(source, h, image);
    else
        readUncompressed(source, h, stride, image);
    return Picture(std::move(image), full);
}

} // namespace lumenaro::decode
