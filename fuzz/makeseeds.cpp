// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzer's seed corpora: small BMP, GIF and JPEG files made by the
// test fixtures, one per variant the loader reads, each behind the byte that
// picks the small region (fuzzinput.h).
//
//   makeseeds <folder>   writes <folder>/bmp, <folder>/gif, <folder>/jpeg, <folder>/bmp-png
#include "fuzzinput.h"

#include "support/craftedpictures.h"
#include "support/picturefixtures.h"

#include <QDir>

#include <cstdio>

using namespace lumenaro::test;

namespace {

// Counts seeds that could not be made or written. Every seed is still tried, and main turns any
// count above zero into exit status 1.
int failures = 0;

// Writes one seed file: the selector byte, which fuzzinput.h reduces modulo 16 to pick the small
// region, then the picture bytes.
void seed(const QString &folder, const QString &name, unsigned char selector, const QByteArray &bytes)
{
    // Empty bytes mean the fixture could not make the picture. The seed is counted as a failure
    // rather than written as a file holding only the selector byte.
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "makeseeds: %s could not be made\n", qPrintable(name));
        ++failures;
        return;
    }
    const QString path = folder + QLatin1Char('/') + name;
    if (!writeNativeFile(path, QByteArray(1, char(selector)) + bytes)) {
        std::fprintf(stderr, "makeseeds: cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

// Builds a pattern in which each channel takes at most `colours` values, then hands it to
// indexedPicture. With 2 colours, red is 0 or 255 by the parity of y, green is 0 or 17 by that
// same parity, and blue is 0 or 60 by the parity of x + y.
QImage fewColours(QSize size, int colours)
{
    QImage picture(size, QImage::Format_RGB32);
    // With colours 1, qMax(1, 0) keeps 255 / (colours - 1) from dividing by zero.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 40 + y * 7) % colours * (255 / qMax(1, colours - 1)),
                                        (y * 3) % colours * 17 % 256, (x + y) % colours * 60 % 256));
    return indexedPicture(picture);
}

// One seed per BMP variant: bit depth, bitfield masks, header size (12 for core, 40, 108 for v4,
// 124 for v5), row order and RLE coding. The selectors spread the variants over different small
// regions.
void bmpSeeds(const QString &dir)
{
    const QImage rgb = blockPicture(QSize(19, 7), 4);
    const QImage two = fewColours(QSize(13, 5), 2);
    const QImage sixteen = fewColours(QSize(21, 9), 16);
    const QImage many = fewColours(QSize(17, 11), 200);

    seed(dir, QStringLiteral("rgb24.seed"), 0, bmpBytes(rgb));
    seed(dir, QStringLiteral("rgb24-topdown.seed"), 3, bmpBytes(rgb, {24, BmpEncoding::Rgb, true}));
    seed(dir, QStringLiteral("rgb32.seed"), 5, bmpBytes(rgb, {32, BmpEncoding::Rgb}));
    seed(dir, QStringLiteral("fields16.seed"), 7, bmpBytes(rgb, {16, BmpEncoding::Bitfields}));
    // These are the 16-bit 5-6-5 masks given explicitly, while the fields16 seed above relies on
    // the fixture's default masks.
    seed(dir, QStringLiteral("fields16-565.seed"), 2, bmpBytes(rgb, {16, BmpEncoding::Bitfields, false, 40, {0xF800, 0x07E0, 0x001F}}));
    seed(dir, QStringLiteral("fields32.seed"), 9, bmpBytes(rgb, {32, BmpEncoding::Bitfields, false, 40, {0x00FF0000, 0x0000FF00, 0x000000FF}}));
    // Ten bits per channel in a 108-byte header, so the masks are wider than eight bits.
    seed(dir, QStringLiteral("v4-fields32.seed"), 11, bmpBytes(rgb, {32, BmpEncoding::Bitfields, false, 108, {0x3FF00000, 0x000FFC00, 0x000003FF}}));
    seed(dir, QStringLiteral("v5-rgb24.seed"), 13, bmpBytes(rgb, {24, BmpEncoding::Rgb, false, 124}));
    seed(dir, QStringLiteral("core-rgb24.seed"), 1, bmpBytes(rgb, {24, BmpEncoding::Rgb, false, 12}));
    seed(dir, QStringLiteral("core-pal8.seed"), 4, bmpBytes(many, {8, BmpEncoding::Rgb, false, 12}));
    seed(dir, QStringLiteral("pal1.seed"), 6, bmpBytes(two, {1}));
    seed(dir, QStringLiteral("pal4.seed"), 8, bmpBytes(sixteen, {4}));
    seed(dir, QStringLiteral("pal8.seed"), 10, bmpBytes(many, {8}));
    seed(dir, QStringLiteral("rle8.seed"), 12, bmpBytes(many, {8, BmpEncoding::Rle8}));
    seed(dir, QStringLiteral("rle8-topdown.seed"), 14, bmpBytes(sixteen, {8, BmpEncoding::Rle8, true}));
    seed(dir, QStringLiteral("rle4.seed"), 15, bmpBytes(sixteen, {4, BmpEncoding::Rle4}));
}

// Selector 3 picks the 8x8 region and selector 9 the 31x31 one, so the interlaced and offset-frame
// seeds start clipped at different sizes.
void gifSeeds(const QString &dir)
{
    const QImage small = indexedPicture(blockPicture(QSize(23, 13), 4));
    const QImage two = fewColours(QSize(9, 6), 2);
    seed(dir, QStringLiteral("plain.seed"), 0, gifBytes(small));
    seed(dir, QStringLiteral("interlaced.seed"), 3, gifBytes(small, {QSize(), QPoint(), true}));
    seed(dir, QStringLiteral("transparent.seed"), 5, gifBytes(small, {QSize(), QPoint(), false, 2}));
    // As the seed names say, this 9x6 frame sits at (4, 3) inside a 20x15 screen. The next seed
    // puts the same frame at (3, 2) on a 6x4 screen, so it runs past the edge.
    seed(dir, QStringLiteral("offset-frame.seed"), 9, gifBytes(two, {QSize(20, 15), QPoint(4, 3)}));
    seed(dir, QStringLiteral("frame-beyond-screen.seed"), 2, gifBytes(two, {QSize(6, 4), QPoint(3, 2), true, 1}));
}

// Designated initialisers set just the options each JPEG variant changes, leaving the rest at the
// fixture's defaults.
void jpegSeeds(const QString &dir)
{
    const QImage photo = blockPicture(QSize(24, 17), 8);
    JpegOptions progressive{.progressive = true};
    JpegOptions grey{.grayscale = true};
    JpegOptions cmyk{.cmyk = true};
    JpegOptions withApp{.appMarkers = 1, .appMarkerSize = 20};
    JpegOptions low{.quality = 20};
    seed(dir, QStringLiteral("baseline.seed"), 0, jpegBytes(photo));
    seed(dir, QStringLiteral("baseline-low.seed"), 7, jpegBytes(photo, low));
    seed(dir, QStringLiteral("progressive.seed"), 3, jpegBytes(photo, progressive));
    seed(dir, QStringLiteral("grey.seed"), 5, jpegBytes(photo, grey));
    seed(dir, QStringLiteral("cmyk.seed"), 9, jpegBytes(photo, cmyk));
    seed(dir, QStringLiteral("app1.seed"), 11, jpegBytes(photo, withApp));
    // Copied from grey, so the progressive grey seed differs from the grey one by one option only.
    JpegOptions progressiveGrey = grey;
    progressiveGrey.progressive = true;
    seed(dir, QStringLiteral("progressive-grey.seed"), 15, jpegBytes(photo, progressiveGrey));
    // Turned by EXIF: rows skipped above a corner at the bottom, columns
    // cropped on the right, the Exif block itself to mutate.
    seed(dir, QStringLiteral("turned.seed"), 2, withExif(jpegBytes(photo), exifOrientation(6)));
    seed(dir, QStringLiteral("upside-down-progressive.seed"), 4,
         withExif(jpegBytes(photo, progressive), exifOrientation(3, true)));
    seed(dir, QStringLiteral("mirrored-arithmetic.seed"), 6,
         withExif(jpegBytes(photo, {.arithmetic = true}), exifOrientation(2)));
    // Scans after the first, whose markers and components are counted
    // before any is decoded: a scan repeated, in each coding.
    seed(dir, QStringLiteral("repeated-scan-arithmetic.seed"), 8,
         withFirstScanRepeated(jpegBytes(photo, {.arithmetic = true, .scanPerComponent = true}), 3));
    seed(dir, QStringLiteral("repeated-scan-progressive.seed"), 10,
         withLastScanRepeated(jpegBytes(photo, {.grayscale = true, .fullPrecisionScans = true}), 3));
}

// PNG files inside BMP files, read by libpng: plain, with transparency, and
// with ancillary chunks before the pixels.
void bmpPngSeeds(const QString &dir)
{
    // A BMP container with a PNG payload, chosen through the encoding option alone.
    const BmpOptions png{.encoding = BmpEncoding::Png};
    const QImage rgb = blockPicture(QSize(19, 7), 4);
    // Converted to ARGB so that the two pixels set below can hold a fully clear and a half-clear
    // alpha, giving the PNG an alpha channel.
    QImage holes = rgb.convertToFormat(QImage::Format_ARGB32);
    holes.setPixel(3, 2, qRgba(0, 0, 0, 0));
    holes.setPixel(10, 5, qRgba(200, 10, 10, 128));
    seed(dir, QStringLiteral("rgb.seed"), 0, bmpBytes(rgb, png));
    seed(dir, QStringLiteral("alpha.seed"), 3, bmpBytes(holes, png));
    seed(dir, QStringLiteral("indexed.seed"), 5, bmpBytes(fewColours(QSize(13, 5), 4), png));
    seed(dir, QStringLiteral("text.seed"), 9, bmpPngTextBomb(rgb, 2, 64));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeseeds <folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString bmp = root + QStringLiteral("/bmp");
    const QString gif = root + QStringLiteral("/gif");
    const QString jpeg = root + QStringLiteral("/jpeg");
    const QString bmpPng = root + QStringLiteral("/bmp-png");
    // All four folders are made before any seed is written. A folder that cannot be made stops the
    // run with status 1 instead of causing one failure per seed.
    for (const QString &dir : {bmp, gif, jpeg, bmpPng}) {
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "makeseeds: cannot make %s\n", qPrintable(dir));
            return 1;
        }
    }
    bmpSeeds(bmp);
    gifSeeds(gif);
    jpegSeeds(jpeg);
    bmpPngSeeds(bmpPng);
    return failures == 0 ? 0 : 1;
}
