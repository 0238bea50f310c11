// SPDX-License-Identifier: GPL-3.0-or-later
#include "picturefixtures.h"

#include "platform/system/filenames.h"

#include <QBuffer>
#include <QHash>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>

namespace lumenaro::test {

// A pixel's colour depends only on its block (bx, by), so colour changes only at block edges. Red
// and green take values from 15, 95, 175 and 255, and blue from 15, 125 and 235. For example,
// block (1,0) gets red 67%4=3 → 255, green 29%4=1 → 95, and blue 1%3=1 → 125.
QImage blockPicture(QSize size, int block)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        const int by = y / block;
        for (int x = 0; x < size.width(); ++x) {
            const int bx = x / block;
            // Well apart colours that differ from block to block.
            line[x] = qRgb((bx * 67 + by * 13) % 4 * 80 + 15,
                           (by * 53 + bx * 29) % 4 * 80 + 15,
                           (bx + by) % 3 * 110 + 15);
        }
    }
    return picture;
}

// The sixteen colours fill a 4-bit palette exactly.
QList<QRgb> distinctColours()
{
    return {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 40), qRgb(20, 180, 60),
            qRgb(30, 60, 210), qRgb(240, 220, 20), qRgb(120, 0, 140), qRgb(0, 150, 160),
            qRgb(250, 130, 0), qRgb(90, 90, 90), qRgb(170, 170, 170), qRgb(100, 50, 20),
            qRgb(255, 160, 200), qRgb(10, 90, 20), qRgb(150, 200, 255), qRgb(60, 0, 0)};
}

// Indices are given in the order colours first appear, scanning row by row. The result is a null
// image once a 257th distinct colour is met.
QImage indexedPicture(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    QHash<QRgb, int> indices;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            auto found = indices.constFind(in[x]);
            if (found == indices.constEnd()) {
                if (table.size() == 256)
                    return {};
                found = indices.insert(in[x], int(table.size()));
                table.append(in[x]);
            }
            out[x] = uchar(found.value());
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

// The result of save() is not checked, so a failed save gives an empty or partial array.
QByteArray pngBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

bool writeNativeFile(const QString &path, const QByteArray &bytes)
{
    // The file is written through native bytes, so names that a QString cannot carry still work.
    // O_TRUNC replaces an existing file, and 0644 is further cut by the umask.
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    // write() may take fewer bytes than asked, so the loop resumes from `done`. A zero or negative
    // return, including an interrupted call, closes the file and fails.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    // The result of close() counts too, so a write error reported only at close still fails the
    // call.
    return ::close(fd) == 0;
}

QString pathFromNative(const QByteArray &native)
{
    return fromNative(native::StringView(native.constData(), size_t(native.size())));
}

QString nativeNamedPath(const QString &dir, const QByteArray &name)
{
    // `name` stays raw bytes joined to the native directory, and only the whole path is turned
    // back into a QString.
    return pathFromNative(nativePath(dir) + '/' + name);
}

// --- JPEG ------------------------------------------------------------------

namespace {

// `manager` comes first, so the cinfo->err pointer that libjpeg holds, which points at it, can be
// cast back to the whole struct to reach `jump`.
struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFailed(j_common_ptr cinfo)
{
    // This replaces libjpeg's default error_exit, which ends the process, with a jump back to the
    // setjmp in jpegBytes(); that call then returns 1.
    std::longjmp(reinterpret_cast<JpegFailure *>(cinfo->err)->jump, 1);
}

// Everything libjpeg touches across the jump lives in this heap object.
struct JpegWriter
{
    // libjpeg's memory destination allocates `buffer` with malloc and updates `buffer` and `size`
    // as it writes; the destructor frees the buffer.
    jpeg_compress_struct cinfo{};
    JpegFailure failure{};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    std::vector<uchar> scratch;
    std::vector<JOCTET> filler;
    ~JpegWriter()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

} // namespace

// The callback is called once per row, in order from y = 0, and must fill width * 3 bytes of R, G,
// B whatever the output colour space.
QByteArray jpegBytes(QSize size, const std::function<void(int y, uchar *rgb)> &row,
                     const JpegOptions &options)
{
    // Keeping the state in a heap object means nothing libjpeg changes lives in a local that
    // longjmp could leave indeterminate. Returning from the setjmp branch still destroys `w`
    // through the unique_ptr.
    auto w = std::make_unique<JpegWriter>();
    jpeg_compress_struct &cinfo = w->cinfo;
    cinfo.err = jpeg_std_error(&w->failure.manager);
    w->failure.manager.error_exit = jpegFailed;
    // setjmp returns 0 on the first pass. After a libjpeg error it returns 1 and an empty array
    // comes back, which callers treat as failure.
    if (setjmp(w->failure.jump))
        return {};
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &w->buffer, &w->size);

    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    if (options.grayscale) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else if (options.cmyk) {
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    }
    // jpeg_set_defaults() picks the JPEG colour space from in_color_space, so that must be set
    // first. It also resets quality and sampling, so those are set after it.
    jpeg_set_defaults(&cinfo); // CMYK also gets the Adobe marker here
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (!options.grayscale && !options.cmyk) {
        // Only the first component's factors are set. With sampling 2x2, for example, the luma is
        // sampled twice as finely as the two chroma components, which keep their default 1x1.
        cinfo.comp_info[0].h_samp_factor = options.sampling.width();
        cinfo.comp_info[0].v_samp_factor = options.sampling.height();
    }
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    // There is room for one scan more than the component count: the full-precision layout uses one
    // DC scan over all components plus one AC scan each, and the zeroed fields give Ss, Ah and Al
    // of 0.
    jpeg_scan_info scans[MAX_COMPONENTS + 1] = {};
    // An RGB picture gets four scans: DC of all three components, then coefficients 1 to 63 of
    // each component alone, without successive approximation. This layout takes precedence over
    // scanPerComponent, and either one replaces the script set by jpeg_simple_progression().
    if (options.fullPrecisionScans) {
        scans[0].comps_in_scan = cinfo.num_components;
        for (int c = 0; c < cinfo.num_components; ++c) {
            scans[0].component_index[c] = c;
            scans[c + 1].comps_in_scan = 1;
            scans[c + 1].component_index[0] = c;
            scans[c + 1].Ss = 1;
            scans[c + 1].Se = DCTSIZE2 - 1;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components + 1;
    } else if (options.scanPerComponent) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Se = DCTSIZE2 - 1;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components;
    }
    jpeg_start_compress(&cinfo, TRUE);

    // Markers can only be written after jpeg_start_compress() and before the first scanline. Each
    // one is an APP1 of appMarkerSize 'x' bytes.
    w->filler.assign(size_t(options.appMarkerSize), JOCTET('x'));
    for (int i = 0; i < options.appMarkers; ++i)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, w->filler.data(), unsigned(w->filler.size()));

    const size_t width = size_t(size.width());
    // One buffer holds two parts: the first width * 3 bytes take the callback's RGB row, and the
    // next width * 4 take the converted row, with room for CMYK's four bytes a pixel.
    w->scratch.resize(width * 4 + width * 3);
    uchar *rgb = w->scratch.data();
    uchar *converted = rgb + width * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        row(int(cinfo.next_scanline), rgb);
        JSAMPROW line = rgb;
        if (options.grayscale) {
            for (size_t x = 0; x < width; ++x)
                converted[x] = uchar(qGray(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]));
            line = converted;
        } else if (options.cmyk) {
            // Adobe stores the inks inverted: no ink is 255.
            for (size_t x = 0; x < width; ++x) {
                // R, G and B go straight in as the three inks, and K is 255, which under the
                // inverted convention means no black ink.
                converted[4 * x] = rgb[3 * x];
                converted[4 * x + 1] = rgb[3 * x + 1];
                converted[4 * x + 2] = rgb[3 * x + 2];
                converted[4 * x + 3] = 255;
            }
            line = converted;
        }
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied out because the buffer is freed when `w` is destroyed.
    return QByteArray(reinterpret_cast<const char *>(w->buffer), qsizetype(w->size));
}

QByteArray jpegBytes(const QImage &picture, const JpegOptions &options)
{
    // RGB888 stores R, G, B at 3 bytes a pixel, which is what the row callback must deliver. Only
    // width * 3 bytes are copied, so the scanline padding is skipped.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return jpegBytes(rgb.size(), [&rgb](int y, uchar *out) {
        std::memcpy(out, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    }, options);
}

bool writeJpeg(const QString &path, const QImage &picture, bool progressive)
{
    JpegOptions options{.progressive = progressive};
    const QByteArray bytes = jpegBytes(picture, options);
    // An empty result means libjpeg failed, and then no file is written.
    return !bytes.isEmpty() && writeNativeFile(path, bytes);
}

QByteArray damagedJpeg(const QImage &picture)
{
    QByteArray bytes = jpegBytes(picture);
    // Integer division keeps the first third, so 3001 bytes become 1000, and the end-of-image
    // marker is lost.
    bytes.truncate(bytes.size() / 3);
    return bytes;
}

QByteArray exifOrientation(int orientation, bool bigEndian, ExifType type)
{
    // SHORT values take 2 bytes, padded with 2 zero bytes to fill the entry's 4-byte value field;
    // LONG and SLONG fill all 4.
    const bool wide = type != ExifType::Short;
    QByteArray tiff;
    auto put = [&tiff, bigEndian](quint32 value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
            tiff.append(char((value >> shift) & 0xFF));
        }
    };
    tiff.append(bigEndian ? "MM" : "II");
    put(42, 2);
    put(8, 4);      // the first directory, right after this header
    put(1, 2);      // one entry:
    put(0x0112, 2); // orientation,
    put(quint32(type), 2); // a SHORT, LONG or SLONG,
    put(1, 4);      // one of them,
    // For example, orientation 6 as a SHORT is 06 00 00 00 in little-endian and 00 06 00 00 in
    // big-endian.
    put(quint32(orientation), wide ? 4 : 2);
    if (!wide)
        put(0, 2);
    put(0, 4);      // no next directory
    return tiff;
}

QByteArray withExif(QByteArray jpeg, const QByteArray &tiff)
{
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes, "Exif\0\0" and the TIFF data, but not the marker. The
    // 26-byte TIFF from exifOrientation() gives 34, written high byte first as 00 22.
    const qsizetype length = 2 + 6 + tiff.size();
    segment.append(char((length >> 8) & 0xFF));
    segment.append(char(length & 0xFF));
    segment.append("Exif\0\0", 6);
    segment.append(tiff);
    // Inserting at offset 2 puts the segment right after SOI, before any APP0 segment libjpeg
    // wrote.
    jpeg.insert(2, segment);
    return jpeg;
}

// --- BMP -------------------------------------------------------------------

namespace {

void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// This overwrites four existing bytes in place, so at + 3 must already lie inside `out`.
void set32(QByteArray &out, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// An 8-bit value placed into a bit field of the given mask.
quint32 toField(int value, quint32 mask)
{
    // A zero mask must return early, because the shift search below never ends on one.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const quint32 top = mask >> shift;
    // The value is scaled to the field's top value, rounded to nearest, then shifted into place.
    // For mask 0x07E0: shift 5, top 63; 255 gives (16065+127)/255 = 63, i.e. 0x07E0, and 128 gives
    // 8191/255 = 32.
    return (quint32(value) * top + 127) / 255 << shift;
}

// Runs of one index become encoded runs; anything else literal runs.
QByteArray runLengthRow(const QImage &indexed, int y, bool fourBits)
{
    const uchar *in = indexed.constScanLine(y);
    const int width = indexed.width();
    QByteArray out;
    int x = 0;
    while (x < width) {
        int run = 1;
        // Runs stop at 255 because the count is a single byte.
        while (x + run < width && run < 255 && in[x + run] == in[x])
            ++run;
        // A run of three or more, or one that reaches the row's end, becomes an encoded pair. In
        // the 4-bit form the index fills both nibbles, so every pixel of the run gets it.
        if (run >= 3 || x + run == width) {
            out.append(char(run));
            out.append(char(fourBits ? (in[x] << 4 | in[x]) : in[x]));
            x += run;
            continue;
        }
        // Literal stretch up to the next run of three.
        int count = 0;
        // The literal stretch ends where a run of three starts, at the row's end, or at 255
        // pixels.
        while (x + count < width && count < 255) {
            const int at = x + count;
            if (at + 2 < width && in[at] == in[at + 1] && in[at] == in[at + 2])
                break;
            ++count;
        }
        // Absolute mode needs at least 3 pixels, since 0 followed by 0, 1 or 2 is an escape (end
        // of row, end of picture, delta). Shorter stretches go out as runs of one, the index in
        // the high nibble for 4 bits.
        if (count < 3) {
            for (int i = 0; i < count; ++i) {
                out.append(char(1));
                out.append(char(fourBits ? in[x + i] << 4 : in[x + i]));
            }
        } else {
            out.append(char(0));
            out.append(char(count));
            QByteArray literal;
            if (fourBits) {
                // Two 4-bit indices share a byte, the first in the high nibble. The count stays in
                // pixels, so 5 pixels take 3 bytes.
                for (int i = 0; i < count; i += 2)
                    literal.append(char(in[x + i] << 4 | (i + 1 < count ? in[x + i + 1] : 0)));
            } else {
                literal = QByteArray(reinterpret_cast<const char *>(in + x), count);
            }
            // Each absolute stretch is padded to an even number of bytes.
            if (literal.size() % 2)
                literal.append('\0');
            out.append(literal);
        }
        x += count;
    }
    out.append(char(0));
    out.append(char(0)); // end of row
    return out;
}

} // namespace

QByteArray bmpBytes(const QImage &picture, const BmpOptions &options)
{
    // JPEG and PNG store a whole file as the pixel data, and the bit count is written as 0.
    const bool embedded = options.encoding == BmpEncoding::Jpeg || options.encoding == BmpEncoding::Png;
    const int bits = embedded ? 0 : options.bitsPerPixel;
    // A 12-byte header has 16-bit dimensions and 3-byte palette entries. Sizes 16 and 64 are OS/2
    // forms; other sizes are written as Windows headers of that size.
    const bool core = options.headerSize == 12;
    const bool os2 = options.headerSize == 16 || options.headerSize == 64;
    const bool rle = options.encoding == BmpEncoding::Rle8 || options.encoding == BmpEncoding::Rle4;
    const bool fields = options.encoding == BmpEncoding::Bitfields;
    const QImage rgb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage indexed;
    if (bits <= 8 && !embedded)
        indexed = picture.format() == QImage::Format_Indexed8 ? picture : indexedPicture(picture);
    const int width = picture.width();
    const int height = picture.height();

    std::array<quint32, 3> masks = options.masks;
    // All-zero masks select the defaults: 5-6-5 for 16 bits and 8-8-8 for 32.
    if (masks == std::array<quint32, 3>{})
        masks = bits == 16 ? std::array<quint32, 3>{0xF800, 0x07E0, 0x001F}
                           : std::array<quint32, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    // Without bitfields, 16-bit pixels always use 5-5-5, whatever masks were given.
    if (bits == 16 && !fields)
        masks = {0x7C00, 0x03E0, 0x001F};

    // The pixel data first, bottom row first unless top-down.
    QByteArray pixels;
    if (options.encoding == BmpEncoding::Jpeg)
        pixels = jpegBytes(picture);
    else if (options.encoding == BmpEncoding::Png)
        pixels = pngBytes(picture);
    for (int i = 0; i < height && !embedded; ++i) {
        // Rows are written bottom-up unless topDown is set, so i = 0 writes the last row.
        const int y = options.topDown ? i : height - 1 - i;
        if (rle) {
            pixels.append(runLengthRow(indexed, y, options.encoding == BmpEncoding::Rle4));
            continue;
        }
        QByteArray row;
        if (bits <= 8) {
            const uchar *in = indexed.constScanLine(y);
            // For example, at 4 bits the first pixel of a pair is shifted by 4 and the second by
            // 0, and at 1 bit the shifts run 7 down to 0. Pixels past the width are written as 0.
            const int perByte = 8 / bits;
            for (int x = 0; x < width; x += perByte) {
                int byte = 0;
                for (int k = 0; k < perByte; ++k)
                    byte |= (x + k < width ? in[x + k] : 0) << (8 - bits * (k + 1));
                row.append(char(byte));
            }
        } else {
            const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb c = in[x];
                // 24-bit pixels are stored blue, green, red. The other depths are packed through
                // the masks, alpha included.
                if (bits == 24) {
                    row.append(char(qBlue(c)));
                    row.append(char(qGreen(c)));
                    row.append(char(qRed(c)));
                    continue;
                }
                const quint32 v = toField(qRed(c), masks[0]) | toField(qGreen(c), masks[1])
                    | toField(qBlue(c), masks[2]) | toField(qAlpha(c), options.alphaMask);
                if (bits == 16)
                    put16(row, v);
                else
                    put32(row, v);
            }
        }
        // Uncompressed rows are padded to a multiple of 4 bytes; RLE rows skip this step by the
        // continue above.
        while (row.size() % 4)
            row.append('\0');
        pixels.append(row);
    }
    if (rle) {
        // This swaps the last end-of-row (0,0) for end-of-picture (0,1).
        pixels.chop(2);
        pixels.append(char(0));
        pixels.append(char(1)); // end of picture instead of the last end of row
    }

    QByteArray palette;
    if (bits <= 8 && !embedded) {
        const QList<QRgb> table = indexed.colorTable();
        // A core header's palette has exactly 2^bits entries of 3 bytes, with unused ones black;
        // for example, 5 colours at 4 bits give 16 entries. Other headers write the table's own
        // count at 4 bytes each.
        const int count = core ? 1 << bits : int(table.size());
        for (int i = 0; i < count; ++i) {
            const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
            palette.append(char(qBlue(c)));
            palette.append(char(qGreen(c)));
            palette.append(char(qRed(c)));
            if (!core)
                palette.append('\0');
        }
    }

    // With its alpha mask after the other three (BI_ALPHABITFIELDS) where
    // the header has no room for it.
    const bool alphaFields = fields && options.alphaMask != 0 && options.headerSize == 40;
    quint32 compression = 0;
    // These are the BMP compression numbers: 6 alpha bitfields, 3 bitfields, 1 RLE8, 2 RLE4, 4
    // JPEG, 5 PNG, and 0 for none.
    if (alphaFields)
        compression = 6;
    else if (fields)
        compression = 3;
    else if (options.encoding == BmpEncoding::Rle8)
        compression = 1;
    else if (options.encoding == BmpEncoding::Rle4)
        compression = 2;
    else if (options.encoding == BmpEncoding::Jpeg)
        compression = 4;
    else if (options.encoding == BmpEncoding::Png)
        compression = 5;

    QByteArray header;
    if (core) {
        put32(header, 12);
        put16(header, quint32(width));
        put16(header, quint32(height));
        put16(header, 1);
        put16(header, quint32(bits));
    } else {
        put32(header, quint32(options.headerSize));
        put32(header, quint32(width));
        // A negative height marks top-down rows; the cast keeps its two's-complement bits.
        put32(header, quint32(options.topDown ? -height : height));
        put16(header, 1);
        put16(header, quint32(bits));
        put32(header, compression);
        put32(header, quint32(pixels.size()));
        // 2835 pixels a metre is about 72 dots an inch, written for both axes.
        put32(header, 2835);
        put32(header, 2835);
        put32(header, bits <= 8 && !embedded ? quint32(indexed.colorTable().size()) : 0);
        put32(header, 0);
        // OS/2's headers share the first fields and add their own, zero here.
        if (os2)
            header.resize(options.headerSize, '\0');
        // Version 4 and 5 headers carry the masks inside; version 3 after.
        if ((options.headerSize > 40 || fields) && !os2) {
            // With a 40-byte header the masks follow it (BITFIELDS). With a larger header they sit
            // inside it from offset 40, followed by alpha at 52 and the colour space at 56.
            for (const quint32 m : masks)
                put32(header, m);
            if (alphaFields)
                put32(header, options.alphaMask);
        }
        if (options.headerSize > 40 && !os2) {
            put32(header, options.alphaMask);
            put32(header, 0x73524742); // 'sRGB'
            while (header.size() < options.headerSize)
                header.append('\0');
        }
    }

    QByteArray file("BM");
    // The 14-byte file header's size and data offset start as zeros and are set once known. For
    // example, a 40-byte header and 16-entry palette give an offset of 14+40+64 = 118.
    put32(file, 0);
    put32(file, 0);
    put32(file, 0);
    file.append(header);
    file.append(palette);
    set32(file, 10, quint32(file.size()));
    file.append(pixels);
    set32(file, 2, quint32(file.size()));
    return file;
}

bool writeBmp(const QString &path, const QImage &picture, const BmpOptions &options)
{
    return writeNativeFile(path, bmpBytes(picture, options));
}

// --- GIF -------------------------------------------------------------------

namespace {

int appendGif(GifFileType *gif, const GifByteType *bytes, int count)
{
    // UserData is the QByteArray given to EGifOpen(). Returning `count` tells giflib that every
    // byte was taken.
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), count);
    return count;
}

} // namespace

QByteArray gifBytes(const QImage &indexed, const GifOptions &options)
{
    if (indexed.format() != QImage::Format_Indexed8)
        return {};
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendGif, &error);
    if (!gif)
        return {};

    const QList<QRgb> table = indexed.colorTable();
    int bits = 1;
    // `bits` is the smallest with 2^bits at least the table's size, never below 1. For example, 5
    // colours give 3 bits and an 8-entry map whose last 3 entries are black.
    while ((1 << bits) < table.size())
        ++bits;
    ColorMapObject *map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < map->ColorCount; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        map->Colors[i] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }

    // The screen may be larger than the frame, and the offset places the frame within it.
    const QSize screen = options.screen.isEmpty() ? indexed.size() : options.screen;
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, screen.width(), screen.height(), bits, 0, map) == GIF_OK;
    if (ok && options.transparentIndex >= 0) {
        // Flag 0x01 marks the last byte as the transparent index; the delay is 0.
        const GifByteType control[4] = {0x01, 0, 0, GifByteType(options.transparentIndex)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    const int w = indexed.width();
    const int h = indexed.height();
    // Chaining through `ok` skips each later step once one has failed.
    ok = ok && EGifPutImageDesc(gif, options.offset.x(), options.offset.y(), w, h,
                                options.interlaced, nullptr) == GIF_OK;
    // giflib writes lines in the order given; interlaced frames store the
    // rows pass by pass.
    std::vector<int> order;
    if (options.interlaced) {
        // These are GIF's four interlace passes. For example, h = 5 writes rows 0, 4, 2, 1, 3.
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < h; y += step[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (const int y : order) {
        if (!ok)
            break;
        // The row is copied into a mutable buffer because EGifPutLine() takes non-const pixels.
        std::memcpy(line.data(), indexed.constScanLine(y), size_t(w));
        ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    GifFreeMapObject(map);
    // Closing writes the trailer and frees `gif` on both paths; its failure also fails the result.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok ? out : QByteArray();
}

bool writeGif(const QString &path, const QImage &indexed, const GifOptions &options)
{
    const QByteArray bytes = gifBytes(indexed, options);
    return !bytes.isEmpty() && writeNativeFile(path, bytes);
}

} // namespace lumenaro::test
