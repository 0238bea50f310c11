// SPDX-License-Identifier: GPL-3.0-or-later
#include "craftedpictures.h"

#include "picturefixtures.h"

#include "platform/errors/runtimeerror.h"

#include <QImage>

#include <algorithm>
#include <bit>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace lumenaro::test {

void setLe(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

qsizetype scanData(const QByteArray &jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    return sos < 0 ? -1 : sos + 2 + (uchar(jpeg[sos + 2]) << 8 | uchar(jpeg[sos + 3]));
}

namespace {

// The offset of the first frame header (SOFn) segment, walking the
// segments from the start; -1 when there is none.
qsizetype frameHeader(const QByteArray &jpeg)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at;
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
    }
    return -1;
}

} // namespace

QByteArray withJpegSize(QByteArray jpeg, int width, int height)
{
    const qsizetype at = frameHeader(jpeg);
    if (at < 0)
        return {};
    // FF Cn, length (2), precision (1), height (2), width (2), big-endian.
    jpeg[at + 5] = char(height >> 8);
    jpeg[at + 6] = char(height & 0xFF);
    jpeg[at + 7] = char(width >> 8);
    jpeg[at + 8] = char(width & 0xFF);
    return jpeg;
}

namespace {

// A GIF of two colours up to its one frame's descriptor, the frame at 0,0
// and as large as the screen, without its packed byte.
QByteArray gifUpToFrame(quint16 width, quint16 height)
{
    const char size[4] = {char(width & 0xFF), char(width >> 8), char(height & 0xFF), char(height >> 8)};
    QByteArray gif("GIF89a");
    gif += QByteArray(size, 4);
    gif += QByteArray("\x80\x00\x00", 3);             // a colour table of two, no background
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6); // black and white
    gif += QByteArray("\x2C\x00\x00\x00\x00", 5);     // a frame at 0,0...
    gif += QByteArray(size, 4);                       // ...as large as the screen
    return gif;
}

} // namespace

QByteArray tinyGif(quint16 width, quint16 height)
{
    QByteArray gif = gifUpToFrame(width, height);
    gif += QByteArray("\x00\x02\x02\x4C\x01\x00;", 7); // two bytes of pixel data, the end
    return gif;
}

QByteArray bmpHeaderOnly(qint32 width, qint32 height, int dataBytes)
{
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    setLe(bytes, 2, quint32(54 + dataBytes), 4);
    setLe(bytes, 10, 54, 4);
    setLe(bytes, 14, 40, 4);
    setLe(bytes, 18, quint32(width), 4);
    setLe(bytes, 22, quint32(height), 4);
    setLe(bytes, 26, 1, 2);
    setLe(bytes, 28, 24, 2);
    return bytes + QByteArray(dataBytes, '\x40');
}

QByteArray arithmeticJpegOfFlatRows(QImage picture, int flatFrom)
{
    picture = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = flatFrom; y < picture.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(picture.scanLine(y)), picture.width(), qRgb(200, 120, 40));
    QByteArray bytes = jpegBytes(picture, {.arithmetic = true});
    if (bytes.endsWith("\xFF\xD9"))
        bytes.chop(2);
    return bytes;
}

QByteArray withLastScanRepeated(QByteArray jpeg, int repeats)
{
    const qsizetype last = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    if (last < 0 || !jpeg.endsWith("\xFF\xD9"))
        return {};
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    jpeg.chop(2);
    jpeg.reserve(jpeg.size() + scan.size() * repeats + 2);
    for (int i = 1; i < repeats; ++i)
        jpeg += scan;
    return jpeg + QByteArray("\xFF\xD9", 2);
}

QByteArray jpegScanBomb(QSize size, int repeats)
{
    return withLastScanRepeated(
        jpegBytes(blockPicture(size, 16), {.grayscale = true, .fullPrecisionScans = true}), repeats);
}

QByteArray withFirstScanRepeated(const QByteArray &jpeg, int times)
{
    const qsizetype first = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype data = scanData(jpeg);
    if (first < 0 || data < 0)
        return {};
    // The scan's data ends at the first marker that is neither a stuffed
    // 0xFF nor a restart marker.
    qsizetype end = data;
    for (; end + 1 < jpeg.size(); ++end) {
        const uchar next = uchar(jpeg[end + 1]);
        if (uchar(jpeg[end]) == 0xFF && next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7))
            break;
    }
    const QByteArray scan = jpeg.mid(first, end - first);
    QByteArray bytes = jpeg.left(end);
    for (int i = 1; i < times; ++i)
        bytes += scan;
    return bytes + jpeg.mid(end);
}

QByteArray bmpOfJpeg(const QByteArray &jpeg)
{
    QByteArray bmp = bmpBytes(blockPicture(QSize(8, 8)), {.encoding = BmpEncoding::Jpeg});
    const qsizetype start = qsizetype(uchar(bmp[10]) | uchar(bmp[11]) << 8 | uchar(bmp[12]) << 16);
    bmp = bmp.left(start) + jpeg;
    setLe(bmp, 2, quint32(bmp.size()));
    setLe(bmp, 34, quint32(jpeg.size()));
    return bmp;
}

QByteArray flatProgressiveJpeg(QSize size)
{
    const int width = size.width();
    return jpegBytes(size, [width](int, uchar *rgb) { std::fill_n(rgb, size_t(width) * 3, uchar(0x80)); },
                     {.progressive = true, .grayscale = true, .fullPrecisionScans = true});
}

namespace {

quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk: length, type and data, and the checksum of type and data.
QByteArray pngChunk(const QByteArray &typeAndData)
{
    const auto bigEndian = [](quint32 v) {
        const char b[4] = {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
        return QByteArray(b, 4);
    };
    return bigEndian(quint32(typeAndData.size() - 4)) + typeAndData + bigEndian(crc32Of(typeAndData));
}

} // namespace

QByteArray bmpPngTextBomb(const QImage &picture, int chunks, int textBytes)
{
    QByteArray bmp = bmpBytes(picture, {.encoding = BmpEncoding::Png});
    const qsizetype pngStart = qsizetype(uchar(bmp[10]) | uchar(bmp[11]) << 8 | uchar(bmp[12]) << 16);
    // zTXt: keyword, its zero, compression method 0, then a zlib stream
    // (qCompress's, without the length it puts first).
    const QByteArray text = QByteArray("zTXtComment", 11) + QByteArray(2, '\0')
        + qCompress(QByteArray(textBytes, 'a'), 9).mid(4);
    const QByteArray chunk = pngChunk(text);
    QByteArray many;
    many.reserve(chunk.size() * chunks);
    for (int i = 0; i < chunks; ++i)
        many += chunk;
    // After the signature (8 bytes) and the header chunk (25).
    bmp.insert(pngStart + 33, many);
    setLe(bmp, 2, quint32(bmp.size()));
    setLe(bmp, 34, quint32(bmp.size() - pngStart));
    return bmp;
}

namespace {

QByteArray bigEndian32(quint32 v)
{
    const char b[4] = {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    return QByteArray(b, 4);
}

// `count` zero bytes as one zlib stream, deflated a block at a time.
QByteArray deflatedZeros(quint64 count)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK)
        return {};
    static const std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<Bytef> buffer(1 << 16);
    QByteArray out;
    quint64 left = count;
    int status = Z_OK;
    do {
        const uInt take = uInt(std::min<quint64>(left, zeros.size()));
        z.next_in = const_cast<Bytef *>(zeros.data());
        z.avail_in = take;
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            status = deflate(&z, flush);
            out.append(reinterpret_cast<const char *>(buffer.data()), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (left > 0 && status == Z_OK);
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace

QByteArray zeroPng(quint32 width, quint32 height, int bitDepth, int colourType, bool interlaced)
{
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const quint64 pixelBits = quint64(bitDepth) * quint64(channels);
    // Adam7's passes: first column and row, and their steps.
    static constexpr int x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr int y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    quint64 raw = 0;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const quint64 columns = interlaced ? (width > quint32(x0[pass]) ? (width - x0[pass] + dx[pass] - 1) / dx[pass] : 0)
                                           : width;
        const quint64 rows = interlaced ? (height > quint32(y0[pass]) ? (height - y0[pass] + dy[pass] - 1) / dy[pass] : 0)
                                        : height;
        if (columns > 0)
            raw += rows * (1 + (columns * pixelBits + 7) / 8); // each row's filter byte, then its pixels
    }
    const QByteArray header = QByteArray("IHDR") + bigEndian32(width) + bigEndian32(height)
        + QByteArray(1, char(bitDepth)) + QByteArray(1, char(colourType)) + QByteArray(2, '\0')
        + QByteArray(1, char(interlaced ? 1 : 0));
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk(header) + pngChunk("IDAT" + deflatedZeros(raw))
        + pngChunk("IEND");
}

namespace {

void appendPng(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

} // namespace

QByteArray interlacedPng(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(rgb.width()), png_uint_32(rgb.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> rows(size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgb.constScanLine(y));
    png_write_image(png, rows.data()); // every pass, libpng picking each one's pixels
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray bmpCarryingPng(const QByteArray &png)
{
    QByteArray bmp = bmpBytes(blockPicture(QSize(1, 1)), {.encoding = BmpEncoding::Png});
    const qsizetype pngStart = qsizetype(uchar(bmp[10]) | uchar(bmp[11]) << 8 | uchar(bmp[12]) << 16);
    bmp = bmp.left(pngStart) + png;
    setLe(bmp, 2, quint32(bmp.size()));
    setLe(bmp, 18, quint32(uchar(png[16]) << 24 | uchar(png[17]) << 16 | uchar(png[18]) << 8 | uchar(png[19])));
    setLe(bmp, 22, quint32(uchar(png[20]) << 24 | uchar(png[21]) << 16 | uchar(png[22]) << 8 | uchar(png[23])));
    setLe(bmp, 34, quint32(png.size()));
    return bmp;
}

namespace {

// LZW codes packed least significant bit first into data sub-blocks.
class CodeWriter
{
public:
    void put(quint32 code, int bits)
    {
        m_bits |= quint64(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_data.append(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // The bytes that hold every bit put so far.
    qsizetype bytesHeld() const { return m_data.size() + (m_count > 0 ? 1 : 0); }
    QByteArray blocks()
    {
        if (m_count > 0)
            m_data.append(char(m_bits & 0xFF));
        QByteArray out;
        out.reserve(m_data.size() + m_data.size() / 255 + 2);
        for (qsizetype at = 0; at < m_data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, m_data.size() - at);
            out.append(char(n));
            out.append(m_data.constData() + at, n);
        }
        out.append('\0');
        return out;
    }

private:
    QByteArray m_data;
    quint64 m_bits = 0;
    int m_count = 0;
};

} // namespace

QByteArray longRunGif(quint16 width, quint16 height, bool interlaced)
{
    QByteArray gif = gifUpToFrame(width, height);
    gif += char(interlaced ? 0x40 : 0x00);
    gif += char(2); // the smallest code size: codes 0-3 colours, 4 clear, 5 end

    // A decoder adds an entry for each code after the first: the previous
    // code's run and one pixel more. Naming the entry about to be added
    // gives the run one longer than the last, up to the table's end
    // (4095, a run of 4091); after that the longest is named again and
    // again. The code width grows as the table reaches each power of two.
    constexpr quint32 Clear = 4, End = 5, Last = 4095;
    const auto runOf = [](quint32 code) { return code == 0 ? quint64(1) : quint64(code) - 4; };
    const auto codeOf = [](quint64 run) { return run == 1 ? quint32(0) : quint32(run + 4); };
    CodeWriter codes;
    int bits = 3;
    quint32 next = End + 1;
    codes.put(Clear, bits);
    codes.put(0, bits);
    quint64 left = quint64(width) * height - 1;
    while (left > 0) {
        const quint32 longest = next <= Last ? next : Last;
        const quint32 code = runOf(longest) <= left ? longest : codeOf(left);
        codes.put(code, bits);
        left -= runOf(code);
        if (next <= Last && ++next == (1u << bits) && bits < 12)
            ++bits;
    }
    codes.put(End, bits);
    return gif + codes.blocks() + ';';
}

QByteArray lzwGif(const QImage &indexed, const LzwGifOptions &options)
{
    const int minimum = options.minimumCodeSize;
    const quint16 width = quint16(indexed.width()), height = quint16(indexed.height());
    const char size[4] = {char(width & 0xFF), char(width >> 8), char(height & 0xFF), char(height >> 8)};
    const int tableBits = qBound(1, int(std::bit_width(quint32(qMax<qsizetype>(indexed.colorCount(), 2) - 1))), 8);
    QByteArray gif("GIF89a");
    gif += QByteArray(size, 4);
    gif += char(0x80 | (tableBits - 1)); // a global colour table
    gif += QByteArray(2, '\0');          // background 0, no aspect ratio
    for (int i = 0; i < 1 << tableBits; ++i) {
        const QRgb c = indexed.colorTable().value(i);
        gif += char(qRed(c));
        gif += char(qGreen(c));
        gif += char(qBlue(c));
    }
    if (options.transparentIndex >= 0)
        gif += QByteArray("\x21\xF9\x04\x01\x00\x00", 6) + char(options.transparentIndex) + '\0';
    gif += QByteArray("\x2C\x00\x00\x00\x00", 5);
    gif += QByteArray(size, 4);
    gif += char(options.interlaced ? 0x40 : 0x00);
    gif += char(minimum);

    // One code a pixel; a decoder adds an entry for each code after the
    // first past a clear code, so a clear code comes before the entries
    // reach the next power of two and the width stays minimum + 1.
    const quint32 clear = 1u << minimum;
    const int bits = minimum + 1;
    CodeWriter codes;
    quint32 sinceClear = clear - 2;
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (options.interlaced ? 4 : 1); ++pass) {
        for (int y = options.interlaced ? start[pass] : 0; y < height; y += options.interlaced ? step[pass] : 1) {
            for (int x = 0; x < width; ++x) {
                if (sinceClear == clear - 2) {
                    codes.put(clear, bits);
                    sinceClear = 0;
                }
                codes.put(indexed.pixelIndex(x, y), bits);
                ++sinceClear;
            }
        }
    }
    const qsizetype lastPixelByte = codes.bytesHeld() - 1;
    codes.put(clear + 1, bits);
    const QByteArray blocks = codes.blocks();
    if (!options.cutAfterLastPixel)
        return gif + blocks + ';';
    // Each block of 255 bytes has its length byte before it.
    return gif + blocks.left(lastPixelByte + lastPixelByte / 255 + 2);
}

QList<CraftedPicture> craftedPictures()
{
    const int damaged = Err::PictureLoadFailed;
    const int invalid = Err::InvalidPicture;
    const int memory = Err::OutOfMemory;

    const QImage photo = blockPicture(QSize(256, 256), 16);
    const QByteArray baseline = jpegBytes(photo);
    JpegOptions progressiveOptions{.progressive = true};
    const QByteArray progressive = jpegBytes(photo, progressiveOptions);
    const qsizetype baselineScan = scanData(baseline);
    const QByteArray large = jpegBytes(blockPicture(QSize(1024, 768), 16), progressiveOptions);

    QList<CraftedPicture> list;
    list.append({QStringLiteral("gif-65535x65535.gif"), tinyGif(65535, 65535), damaged});
    list.append({QStringLiteral("gif-16000x16000.gif"), tinyGif(16000, 16000), damaged});
    list.append({QStringLiteral("bmp-5000x5000-1KB.bmp"), bmpHeaderOnly(5000, 5000, 1024), damaged});
    list.append({QStringLiteral("bmp-signature-only.bmp"), QByteArray("BM"), invalid});
    list.append({QStringLiteral("jpeg-signature-only.jpg"), QByteArray("\xFF\xD8\xFF", 3), damaged});
    list.append({QStringLiteral("jpeg-headers-only.jpg"), baseline.left(baselineScan), damaged});
    list.append({QStringLiteral("jpeg-truncated-baseline.jpg"),
                 baseline.left(baselineScan + (baseline.size() - baselineScan) / 4), damaged});
    list.append({QStringLiteral("jpeg-truncated-progressive.jpg"), progressive.left(progressive.size() * 2 / 3),
                 damaged});
    // Cut short with no error from the decoder itself: arithmetic coding
    // runs on over the end, and a progressive file cut where a scan would
    // begin looks whole.
    const QByteArray arithmetic = jpegBytes(photo, {.arithmetic = true});
    list.append({QStringLiteral("jpeg-truncated-arithmetic.jpg"), arithmetic.left(arithmetic.size() / 2), damaged});
    // Whole, though its data ends above its last rows of blocks.
    list.append({QStringLiteral("jpeg-arithmetic-flat-last-rows.jpg"), arithmeticJpegOfFlatRows(photo, 96), 0});
    list.append({QStringLiteral("jpeg-progressive-cut-between-scans.jpg"),
                 progressive.left(progressive.lastIndexOf("\xFF\xDA")), damaged});
    list.append({QStringLiteral("jpeg-65500x65500.jpg"), withJpegSize(baseline, 65500, 65500), damaged});
    // Each scan of a progressive file is read down to the visible rows
    // only: this one ends inside them. At 65500 wide, its ten scans over
    // those rows are more blocks than its 2 KB allow: refused before any
    // is decoded, whatever its data.
    list.append({QStringLiteral("jpeg-65500x65500-progressive.jpg"), withJpegSize(progressive, 65500, 65500),
                 invalid});
    list.append({QStringLiteral("jpeg-20000x20000-progressive.jpg"), withJpegSize(progressive, 20000, 20000),
                 damaged});
    // Upside down, its upright top-left corner is the stored bottom-right
    // one, so every row is needed: 1.2 GB of coefficients before the first.
    list.append({QStringLiteral("jpeg-20000x20000-progressive-upside-down.jpg"),
                 withExif(withJpegSize(progressive, 20000, 20000), exifOrientation(3)), memory});
    // Arithmetic coding carries a flat area in a few bytes: upside down,
    // every row above the corner would be decoded from next to nothing.
    const QByteArray arithmeticFlat = jpegBytes(blockPicture(QSize(64, 64), 64), {.arithmetic = true});
    list.append({QStringLiteral("jpeg-65500x65500-arithmetic-upside-down.jpg"),
                 withExif(withJpegSize(arithmeticFlat, 65500, 65500), exifOrientation(3)), memory});
    // A progressive picture taller than any screen, its last scan cut short
    // or garbled inside the visible rows or below them: only the visible
    // rows of each scan are read, so damage below them goes unseen.
    const QByteArray tall = jpegBytes(blockPicture(QSize(64, 4000), 16), progressiveOptions);
    const qsizetype tallScan = tall.lastIndexOf("\xFF\xDA");
    const qsizetype tallData = tallScan + scanData(tall.mid(tallScan));
    const qsizetype tallLength = tall.size() - tallData;
    list.append({QStringLiteral("jpeg-progressive-cut-in-visible-rows.jpg"), tall.left(tallData + tallLength / 50),
                 damaged});
    list.append({QStringLiteral("jpeg-progressive-cut-below-visible-rows.jpg"),
                 tall.left(tallData + tallLength * 9 / 10), 0});
    QByteArray garbled = tall;
    for (qsizetype i = tallData + tallLength * 8 / 10; i < tallData + tallLength * 9 / 10; ++i)
        garbled[i] = char(i * 37 % 251 == 0xFF ? 0 : i * 37 % 251);
    list.append({QStringLiteral("jpeg-progressive-garbled-below-visible-rows.jpg"), garbled, 0});
    // A whole, valid progressive picture that needs more than the budget.
    list.append({QStringLiteral("jpeg-progressive-over-budget.jpg"), large, memory, 1024 * 1024});

    // The same full-precision scan 20,000 times: more scans than this
    // program decodes, not damage.
    list.append({QStringLiteral("jpeg-scan-bomb.jpg"), jpegScanBomb(QSize(1024, 1024), 20000), invalid});
    // 1,000 text chunks of a megabyte each before the pixels: shown, the text
    // never read.
    list.append({QStringLiteral("bmp-png-text-bomb.bmp"), bmpPngTextBomb(blockPicture(QSize(64, 48)), 1000, 1 << 20),
                 0});

    // Small files whose data expands to far more work than their size
    // warrants: each is decoded up to the loader's allowance for a file of
    // its size and then not shown, with nothing to delete. Interlaced, every
    // row of each pass comes before the visible rows' last pixels: 100
    // million rows of a pixel (190 KB).
    list.append({QStringLiteral("bmp-png-interlaced-1x100000000.bmp"),
                 bmpCarryingPng(zeroPng(1, 100000000, 1, 0, true)), invalid});
    // Rows of 16-bit RGBA pixels, 214 MB each inflated (410 KB): refused
    // before the first; and rows of 16 MB (30 KB), of which one fits.
    list.append({QStringLiteral("bmp-png-16-bit-26800000x2.bmp"), bmpCarryingPng(zeroPng(26800000, 2, 16, 6, false)),
                 invalid});
    list.append({QStringLiteral("bmp-png-16-bit-2000000x2.bmp"), bmpCarryingPng(zeroPng(2000000, 2, 16, 6, false)),
                 invalid});
    // An interlaced GIF frame is read through its first three passes, half
    // its lines, before the first line of the fourth: 2.1 billion pixels
    // from long LZW runs (1.6 MB).
    list.append({QStringLiteral("gif-interlaced-long-runs-65535x65535.gif"), longRunGif(65535, 65535, true),
                 invalid});
    // Lines of one pixel cost their calls.
    list.append({QStringLiteral("gif-interlaced-long-runs-1x65535.gif"), longRunGif(1, 65535, true), 0});

    // Well-formed JPEGs of kinds this program does not decode: nothing to
    // delete.
    const qsizetype frame = frameHeader(baseline);
    QByteArray twelveBits = baseline;
    twelveBits[frame + 1] = char(0xC1);
    twelveBits[frame + 4] = 12;
    list.append({QStringLiteral("jpeg-12-bit.jpg"), twelveBits, invalid});
    QByteArray lossless = baseline;
    lossless[frame + 1] = char(0xC3);
    list.append({QStringLiteral("jpeg-lossless.jpg"), lossless, invalid});

    const QByteArray text("Esto no es una imagen.\nSolo texto.\n");
    const QByteArray png = pngBytes(blockPicture(QSize(16, 16)));
    for (const char *ending : {"jpg", "gif", "bmp"}) {
        const QString e = QLatin1String(ending);
        list.append({QStringLiteral("empty.") + e, QByteArray(), invalid});
        list.append({QStringLiteral("text.") + e, text, invalid});
        list.append({QStringLiteral("png.") + e, png, invalid});
    }
    list.append({QStringLiteral("tiff.jpg"), QByteArray("II*\x00\x08\x00\x00\x00\x00\x00\x00\x00", 12), invalid});
    list.append({QStringLiteral("webp.gif"), QByteArray("RIFF\x1A\x00\x00\x00WEBPVP8 \x0E\x00\x00\x00", 20), invalid});
    list.append({QStringLiteral("pdf.bmp"), QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"), invalid});
    list.append({QStringLiteral("zip.jpg"), QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10), invalid});
    list.append({QStringLiteral("ico.bmp"), QByteArray("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00", 10), invalid});
    list.append({QStringLiteral("utf16-text.jpg"), QByteArray("\xFF\xFEh\x00o\x00l\x00a\x00", 10), invalid});
    list.append({QStringLiteral("gif-unknown-version.gif"), QByteArray("GIF88a\x01\x00\x01\x00\x00\x00\x00;", 14),
                 invalid});
    // "BM" and then no header a BMP has: a text that begins so.
    list.append({QStringLiteral("bmw.bmp"), QByteArray("BMW y Audi: apuntes de la visita al concesionario.\n"),
                 invalid});
    QByteArray bmp64 = bmpHeaderOnly(16, 16, 16 * 16 * 8);
    setLe(bmp64, 28, 64, 2);
    list.append({QStringLiteral("bmp-64-bit.bmp"), bmp64, invalid});
    list.append({QStringLiteral("bm-lowercase.bmp"), QByteArray("bm") + bmpHeaderOnly(4, 4, 48).mid(2), invalid});

    // Small files whose scans would each walk a large picture's blocks: the
    // blocks every scan decodes are counted before the first is, against
    // what the part shown and the file's bytes allow. Arithmetic coding
    // carries a flat picture in a few bytes a scan, here the luma's scan 498
    // times over, then the two chroma scans.
    const QByteArray flatScans = withFirstScanRepeated(
        jpegBytes(blockPicture(QSize(64, 64), 64), {.arithmetic = true, .scanPerComponent = true}), 498);
    list.append({QStringLiteral("jpeg-8192x8192-arithmetic-repeated-scan-upside-down.jpg"),
                 withExif(withJpegSize(flatScans, 8192, 8192), exifOrientation(3)), invalid});
    list.append({QStringLiteral("jpeg-9376x9376-arithmetic-repeated-scan-upside-down.jpg"),
                 withExif(withJpegSize(flatScans, 9376, 9376), exifOrientation(3)), invalid});
    list.append({QStringLiteral("jpeg-65500-wide-arithmetic-repeated-scan.jpg"), withJpegSize(flatScans, 65500, 8192),
                 invalid});
    list.append({QStringLiteral("bmp-jpeg-65500-wide-arithmetic-repeated-scan.bmp"),
                 bmpOfJpeg(withJpegSize(flatScans, 65500, 8192)), invalid});
    // Whole, valid progressive files of 500 scans, as many as are decoded:
    // the full-precision AC scan of a flat picture, a few bytes, comes 499
    // times. Upside down, every scan walks every row; upright and wide,
    // every column. Made once: a flat picture of 64 megapixels takes a
    // second to encode.
    static const QByteArray tallScans = withLastScanRepeated(flatProgressiveJpeg(QSize(8192, 8192)), 499);
    static const QByteArray wideScans = withLastScanRepeated(flatProgressiveJpeg(QSize(65500, 512)), 499);
    list.append({QStringLiteral("jpeg-8192x8192-progressive-500-scans-upside-down.jpg"),
                 withExif(tallScans, exifOrientation(3)), invalid});
    list.append({QStringLiteral("jpeg-65500-wide-progressive-500-scans.jpg"), wideScans, invalid});
    // 500 scans of a small picture are little work and shown; one scan more
    // is refused from the scans counted, before any is decoded.
    list.append({QStringLiteral("jpeg-500-scans.jpg"), jpegScanBomb(QSize(64, 64), 499), 0});
    list.append({QStringLiteral("jpeg-501-scans.jpg"), jpegScanBomb(QSize(64, 64), 500), invalid});
    return list;
}

} // namespace lumenaro::test
