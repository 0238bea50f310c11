// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/filenames.h"
#include "platform/pictures/picture.h"
#include "platform/errors/runtimeerror.h"
#include "platform/runtime/screens.h"
#include "support/budgetguard.h"
#include "support/craftedpictures.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"
#include "support/unprivileged.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTransform>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// A picture of blocks in only `colours` colours, for the palette depths.
QImage fewColours(QSize size, int colours, int block = 8)
{
    const QList<QRgb> choice = distinctColours();
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, choice[(x / block * 7 + y / block * 3) % colours]);
    return indexedPicture(picture);
}

// The largest difference of any channel, alpha included.
int maxDifference(const QImage &actual, const QImage &expected, int step = 1, int start = 0)
{
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (int y = start; y < a.height(); y += step) {
        for (int x = start; x < a.width(); x += step) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                          qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

QImage greyed(const QImage &picture)
{
    QImage grey = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(grey.pixel(x, y));
            grey.setPixel(x, y, qRgb(g, g, g));
        }
    }
    return grey;
}

QByteArray patched(QByteArray bytes, qsizetype at, quint32 value, int size = 4)
{
    setLe(bytes, at, value, size);
    return bytes;
}

const QSize Everything(100000, 100000);

// Where each scan of a JPEG begins: the offsets of its start-of-scan markers.
QList<qsizetype> scanStarts(const QByteArray &jpeg)
{
    QList<qsizetype> starts;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
        starts.append(at);
    return starts;
}

// The picture upright as EXIF orientation `orientation` describes the
// stored one: mirrored, turned clockwise, or both.
QImage upright(const QImage &stored, int orientation)
{
    auto turned = [](const QImage &image, int degrees) { return image.transformed(QTransform().rotate(degrees)); };
    const QImage mirrored = stored.mirrored(true, false);
    switch (orientation) {
    case 2: return mirrored;
    case 3: return turned(stored, 180);
    case 4: return stored.mirrored(false, true);
    case 5: return turned(mirrored, 270);
    case 6: return turned(stored, 90);
    case 7: return turned(mirrored, 90);
    case 8: return turned(stored, 270);
    default: return stored;
    }
}

} // namespace

class PictureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // First: a frame written past the visible part corrupts the heap, and
    // the later GIF cases would end the run before this one names it.
    void gifFrameKeptToVisiblePart_data();
    void gifFrameKeptToVisiblePart();
    void decodes_data();
    void decodes();
    void clipsToRegion_data();
    void clipsToRegion();
    void regionMatchesWholePicture_data();
    void regionMatchesWholePicture();
    void gifScreen_data();
    void gifScreen();
    void damagedData_data();
    void damagedData();
    void warnedButWhole_data();
    void warnedButWhole();
    void blocksCountedFirst_data();
    void blocksCountedFirst();
    void fileErrors_data();
    void fileErrors();
    void permissionDenied();
    void emptyPath();
    void nonUtf8Name();
    void largeJpeg();
    void malformedExif_data();
    void malformedExif();
    void exifOrientations_data();
    void exifOrientations();
    void memoryBudget_data();
    void memoryBudget();
    void screenRegion();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void PictureTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// A frame wider than the visible part on the right: the columns past its
// right edge are dropped, and nothing outside the frame is painted. Each
// frame ends above the visible part's last row, so that a row written too
// far stays within the picture and shows.
void PictureTest::gifFrameKeptToVisiblePart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<QRect>("frame"); // on the screen

    const QImage frame = fewColours(QSize(10, 8), 4, 2);
    const QSize screen(40, 30);
    for (const bool interlaced : {false, true}) {
        for (const QPoint at : {QPoint(12, 5), QPoint(0, 3)}) {
            const GifOptions options{.screen = screen, .offset = at, .interlaced = interlaced};
            QTest::addRow("%sframe at %d,%d", interlaced ? "interlaced " : "", at.x(), at.y())
                << gifBytes(frame, options) << QSize(at.x() + 4, 20) << QRect(at, frame.size());
        }
    }
}

void PictureTest::gifFrameKeptToVisiblePart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, region);
    QFETCH(QRect, frame);

    const Picture picture = pictureFromData(bytes, region);
    const QImage shown = picture.visiblePart().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), region);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (frame.contains(x, y)) {
                QVERIFY2(qAlpha(pixel) == 255, qPrintable(QStringLiteral("the frame's pixel %1,%2 is not painted")
                                                              .arg(x).arg(y)));
            } else {
                QVERIFY2(pixel == 0,
                         qPrintable(QStringLiteral("pixel %1,%2 outside the frame is painted (%3): a row of the frame "
                                                   "ran past the right edge of the visible part")
                                        .arg(x).arg(y).arg(pixel, 8, 16, QLatin1Char('0'))));
            }
        }
    }
}

void PictureTest::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("sampleStep"); // 1: every pixel; 16: the middle of every block

    // Odd sizes so that rows need padding and the last blocks are partial.
    const QImage blocks = blockPicture(QSize(37, 29), 4);
    const QImage palette8 = fewColours(QSize(37, 29), 16, 3);
    const QImage palette4 = fewColours(QSize(37, 29), 9, 5);
    const QImage palette1 = fewColours(QSize(37, 29), 2, 3);

    auto bmp = [](int bits, BmpEncoding encoding, bool topDown = false, int header = 40,
                  std::array<quint32, 3> masks = {}) {
        BmpOptions o{.bitsPerPixel = bits, .encoding = encoding, .topDown = topDown, .headerSize = header, .masks = masks};
        return o;
    };
    using E = BmpEncoding;
    QTest::newRow("bmp 24 bottom-up") << bmpBytes(blocks, bmp(24, E::Rgb)) << blocks << 0 << 1;
    QTest::newRow("bmp 24 top-down") << bmpBytes(blocks, bmp(24, E::Rgb, true)) << blocks << 0 << 1;
    QTest::newRow("bmp 32") << bmpBytes(blocks, bmp(32, E::Rgb)) << blocks << 0 << 1;
    // Five bits a channel cannot keep every level.
    QTest::newRow("bmp 16 5-5-5") << bmpBytes(blocks, bmp(16, E::Rgb)) << blocks << 5 << 1;
    QTest::newRow("bmp 16 bit fields 5-6-5") << bmpBytes(blocks, bmp(16, E::Bitfields, true)) << blocks << 5 << 1;
    QTest::newRow("bmp 32 bit fields 10-10-10")
        << bmpBytes(blocks, bmp(32, E::Bitfields, false, 40, {0x3FF00000, 0x000FFC00, 0x000003FF}))
        << blocks << 0 << 1;
    QTest::newRow("bmp 8 palette") << bmpBytes(palette8, bmp(8, E::Rgb)) << palette8 << 0 << 1;
    QTest::newRow("bmp 8 palette top-down") << bmpBytes(palette8, bmp(8, E::Rgb, true)) << palette8 << 0 << 1;
    QTest::newRow("bmp 4 palette") << bmpBytes(palette4, bmp(4, E::Rgb)) << palette4 << 0 << 1;
    QTest::newRow("bmp 1 bit") << bmpBytes(palette1, bmp(1, E::Rgb)) << palette1 << 0 << 1;
    QTest::newRow("bmp rle8") << bmpBytes(palette8, bmp(8, E::Rle8)) << palette8 << 0 << 1;
    QTest::newRow("bmp rle8 top-down") << bmpBytes(palette8, bmp(8, E::Rle8, true)) << palette8 << 0 << 1;
    QTest::newRow("bmp rle4") << bmpBytes(palette4, bmp(4, E::Rle4)) << palette4 << 0 << 1;
    QTest::newRow("bmp core header 24") << bmpBytes(blocks, bmp(24, E::Rgb, false, 12)) << blocks << 0 << 1;
    QTest::newRow("bmp core header 8") << bmpBytes(palette8, bmp(8, E::Rgb, false, 12)) << palette8 << 0 << 1;
    QTest::newRow("bmp core header 16") << bmpBytes(blocks, bmp(16, E::Rgb, false, 12)) << blocks << 5 << 1;
    QTest::newRow("bmp core header 32") << bmpBytes(blocks, bmp(32, E::Rgb, false, 12)) << blocks << 0 << 1;
    QTest::newRow("bmp v4 header 24") << bmpBytes(blocks, bmp(24, E::Rgb, false, 108)) << blocks << 0 << 1;
    QTest::newRow("bmp v5 header 32 bit fields")
        << bmpBytes(blocks, bmp(32, E::Bitfields, true, 124, {0x0000FF00, 0x00FF0000, 0xFF000000}))
        << blocks << 0 << 1;
    // Marked as bit fields, but the pixels start right after the header:
    // no masks, so the usual 5-5-5 and 8-8-8 ones.
    QTest::newRow("bmp 16 bit fields without masks") << patched(bmpBytes(blocks, bmp(16, E::Rgb)), 30, 3)
                                                     << blocks << 5 << 1;
    QTest::newRow("bmp 32 bit fields without masks") << patched(bmpBytes(blocks, bmp(32, E::Rgb)), 30, 3)
                                                     << blocks << 0 << 1;
    const QImage palette2 = fewColours(QSize(37, 29), 4, 3);
    QTest::newRow("bmp 2 bits") << bmpBytes(palette2, bmp(2, E::Rgb)) << palette2 << 0 << 1;
    QTest::newRow("bmp 2 bits top-down") << bmpBytes(palette2, bmp(2, E::Rgb, true)) << palette2 << 0 << 1;
    QTest::newRow("bmp os/2 2.x header rle8") << bmpBytes(palette8, bmp(8, E::Rle8, false, 64)) << palette8 << 0 << 1;
    QTest::newRow("bmp os/2 2.x short header 24") << bmpBytes(blocks, bmp(24, E::Rgb, false, 16)) << blocks << 0 << 1;
    QTest::newRow("bmp of embedded png") << bmpBytes(blocks, bmp(0, E::Png)) << blocks << 0 << 1;
    QImage holes = blocks.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < holes.height(); y += 2)
        holes.setPixel(y % holes.width(), y, qRgba(0, 0, 0, 0));
    holes.setPixel(3, 1, qRgba(200, 100, 50, 128));
    QTest::newRow("bmp of embedded png with transparency") << bmpBytes(holes, bmp(0, E::Png)) << holes << 0 << 1;
    // Transparency from an alpha mask, in each place a header keeps one.
    {
        const std::array<quint32, 3> rgb888{0x00FF0000, 0x0000FF00, 0x000000FF};
        const std::array<quint32, 3> rgb444{0x0F00, 0x00F0, 0x000F};
        auto alpha = [&](int bits, int header, std::array<quint32, 3> masks, quint32 alphaMask) {
            return BmpOptions{.bitsPerPixel = bits, .encoding = E::Bitfields, .headerSize = header, .masks = masks,
                              .alphaMask = alphaMask};
        };
        QTest::newRow("bmp v5 32 bit fields with alpha") << bmpBytes(holes, alpha(32, 124, rgb888, 0xFF000000))
                                                          << holes << 0 << 1;
        QTest::newRow("bmp v4 32 bit fields with alpha low") << bmpBytes(holes, alpha(32, 108, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0xFF))
                                                              << holes << 0 << 1;
        QTest::newRow("bmp alpha bit fields after a 40-byte header")
            << bmpBytes(holes, alpha(32, 40, rgb888, 0xFF000000)) << holes << 0 << 1;
        // Four bits a channel cannot keep every level.
        QTest::newRow("bmp v5 16 bit fields 4-4-4-4") << bmpBytes(holes, alpha(16, 124, rgb444, 0xF000)) << holes
                                                       << 12 << 1;
        // The unused byte of a plain 32-bit pixel is no alpha, whatever it
        // holds, and a mask past a 16-bit pixel's bits none either.
        QImage opaque = holes;
        for (int y = 0; y < opaque.height(); ++y)
            for (int x = 0; x < opaque.width(); ++x)
                opaque.setPixel(x, y, holes.pixel(x, y) | 0xFF000000);
        QTest::newRow("bmp 32 with its unused byte set")
            << bmpBytes(holes, BmpOptions{.bitsPerPixel = 32, .alphaMask = 0xFF000000}) << opaque << 0 << 1;
        QTest::newRow("bmp v5 16 bit fields, alpha mask past its bits")
            << bmpBytes(blocks, alpha(16, 124, rgb444, 0xF0000)) << blocks << 12 << 1;
    }

    // Runs that skip pixels with a move, then stop early: what is skipped
    // keeps the first palette colour. Rows are bottom-up.
    {
        QImage picture(4, 3, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(10, 20, 30), qRgb(200, 0, 0), qRgb(0, 200, 0)});
        picture.fill(0);
        picture.setPixel(0, 2, 1);
        picture.setPixel(1, 2, 1);
        picture.setPixel(3, 1, 2);
        QByteArray bytes = bmpBytes(picture, bmp(8, E::Rle8));
        const qsizetype pixels = uchar(bytes[10]);
        bytes.truncate(pixels);
        bytes.append(QByteArray("\x02\x01" "\x00\x02\x01\x01" "\x01\x02" "\x00\x01", 10));
        setLe(bytes, 2, quint32(bytes.size()));
        QTest::newRow("bmp rle8 move and early end") << bytes << picture << 0 << 1;
    }

    const QImage indexed = indexedPicture(blockPicture(QSize(37, 29), 4));
    GifOptions interlaced{.interlaced = true};
    QTest::newRow("gif") << gifBytes(indexed) << indexed << 0 << 1;
    QTest::newRow("gif interlaced") << gifBytes(indexed, interlaced) << indexed << 0 << 1;
    const QImage oneRow = indexedPicture(blockPicture(QSize(9, 1), 2));
    QTest::newRow("gif interlaced one row") << gifBytes(oneRow, interlaced) << oneRow << 0 << 1;
    // LZW minimum code sizes past 8 (which giflib refuses) to the largest
    // whose codes fit in 12 bits, and data that ends inside its last
    // sub-block once every pixel has come: whole pictures all.
    for (const int codeSize : {8, 9, 10, 11}) {
        for (const bool interlacedFrame : {false, true}) {
            for (const bool cut : {false, true}) {
                const LzwGifOptions options{
                    .minimumCodeSize = codeSize, .interlaced = interlacedFrame, .cutAfterLastPixel = cut};
                QTest::addRow("gif of code size %d%s%s", codeSize, interlacedFrame ? ", interlaced" : "",
                              cut ? ", cut after its last pixel" : "")
                    << lzwGif(indexed, options) << indexed << 0 << 1;
            }
        }
    }
    {
        // A stray byte between blocks is skipped, as ImageMagick and PIL do.
        QByteArray stray = lzwGif(indexed);
        stray.insert(stray.indexOf(QByteArray("\x2C\x00\x00\x00\x00", 5)), '\0');
        QTest::newRow("gif with a stray byte before its frame") << stray << indexed << 0 << 1;
    }

    const QImage photo = blockPicture(QSize(160, 96), 16);
    JpegOptions progressive{.progressive = true};
    JpegOptions grey{.grayscale = true};
    JpegOptions cmyk{.cmyk = true};
    JpegOptions markers{.appMarkers = 3}; // skipped in pieces larger than a read chunk
    QTest::newRow("jpeg baseline") << jpegBytes(photo) << photo << 12 << 16;
    QTest::newRow("jpeg progressive") << jpegBytes(photo, progressive) << photo << 12 << 16;
    QTest::newRow("jpeg greyscale") << jpegBytes(photo, grey) << greyed(photo) << 12 << 16;
    QTest::newRow("jpeg adobe cmyk") << jpegBytes(photo, cmyk) << photo << 12 << 16;
    QTest::newRow("jpeg large markers") << jpegBytes(photo, markers) << photo << 12 << 16;
    QTest::newRow("bmp of embedded jpeg") << bmpBytes(photo, bmp(0, E::Jpeg)) << photo << 12 << 16;
    QTest::newRow("bmp v5 header of embedded jpeg") << bmpBytes(photo, bmp(0, E::Jpeg, false, 124)) << photo << 12
                                                    << 16;
    JpegOptions arithmetic{.arithmetic = true};
    JpegOptions progressiveArithmetic{.progressive = true, .arithmetic = true};
    JpegOptions scanPerComponent{.scanPerComponent = true};
    QTest::newRow("jpeg arithmetic") << jpegBytes(photo, arithmetic) << photo << 12 << 16;
    QTest::newRow("jpeg progressive arithmetic") << jpegBytes(photo, progressiveArithmetic) << photo << 12 << 16;
    QTest::newRow("jpeg scan per component") << jpegBytes(photo, scanPerComponent) << photo << 12 << 16;
    // A file that lacks only its final marker is whole.
    const struct {
        const char *name;
        JpegOptions options;
    } unended[] = {
        {"jpeg without end marker", {}},
        {"progressive jpeg without end marker", progressive},
        {"arithmetic jpeg without end marker", arithmetic},
        {"progressive arithmetic jpeg without end marker", progressiveArithmetic},
        {"jpeg of a scan per component without end marker", scanPerComponent},
        {"jpeg of an arithmetic scan per component without end marker", {.arithmetic = true, .scanPerComponent = true}},
    };
    for (const auto &variant : unended) {
        QByteArray bytes = jpegBytes(photo, variant.options);
        QVERIFY(bytes.endsWith("\xFF\xD9"));
        bytes.chop(2);
        QTest::newRow(variant.name) << bytes << photo << 12 << 16;
    }
}

void PictureTest::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    QFETCH(int, sampleStep);
    QVERIFY(!bytes.isEmpty());

    const Picture picture = pictureFromData(bytes, Everything);
    QCOMPARE(picture.size(), expected.size());
    QCOMPARE(picture.visiblePart().size(), expected.size());
    QCOMPARE_LE(maxDifference(picture.visiblePart(), expected, sampleStep, sampleStep / 2), tolerance);

    // The same from a file whose name says another format.
    const QString path = file(QStringLiteral("decodes.png"));
    QVERIFY(writeNativeFile(path, bytes));
    const Picture fromFile = pictureFromFile(path, Everything);
    QCOMPARE(fromFile.size(), picture.size());
    QCOMPARE(fromFile.visiblePart(), picture.visiblePart());
}

void PictureTest::clipsToRegion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<int>("tolerance");

    const QImage photo = blockPicture(QSize(203, 157), 8);
    const QImage palette = fewColours(QSize(203, 157), 16, 5);
    BmpOptions topDown{.topDown = true};
    BmpOptions fields{.bitsPerPixel = 16, .encoding = BmpEncoding::Bitfields};
    BmpOptions rle8{.bitsPerPixel = 8, .encoding = BmpEncoding::Rle8};
    BmpOptions rle4{.bitsPerPixel = 4, .encoding = BmpEncoding::Rle4};
    GifOptions interlaced{.interlaced = true};
    JpegOptions progressive{.progressive = true};
    JpegOptions grey{.grayscale = true};

    const struct {
        const char *name;
        QByteArray bytes;
        int tolerance;
    } formats[] = {
        {"bmp bottom-up", bmpBytes(photo), 0},
        {"bmp top-down", bmpBytes(photo, topDown), 0},
        // Qt widens five-bit channels by shifting, which leaves white at 248.
        {"bmp 16 bit fields", bmpBytes(photo, fields), 8},
        {"bmp rle8", bmpBytes(palette, rle8), 0},
        {"bmp rle4", bmpBytes(fewColours(QSize(203, 157), 9, 5), rle4), 0},
        {"gif", gifBytes(indexedPicture(photo)), 0},
        {"gif interlaced", gifBytes(indexedPicture(photo), interlaced), 0},
        // Another decoder of the same data may round a little differently.
        {"jpeg baseline", jpegBytes(photo), 3},
        {"jpeg progressive", jpegBytes(photo, progressive), 3},
        {"jpeg greyscale", jpegBytes(photo, grey), 3},
    };
    const QSize regions[] = {QSize(61, 45), QSize(1, 1), QSize(300, 20), QSize(20, 300), QSize(203, 156)};
    for (const auto &format : formats) {
        for (const QSize region : regions) {
            QTest::addRow("%s %dx%d", format.name, region.width(), region.height())
                << format.bytes << region << format.tolerance;
        }
    }
}

void PictureTest::clipsToRegion()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, region);
    QFETCH(int, tolerance);

    // Qt's own decoders read the whole picture.
    const QImage whole = QImage::fromData(bytes);
    QVERIFY(!whole.isNull());
    const QSize visible = whole.size().boundedTo(region);

    const Picture picture = pictureFromData(bytes, region);
    QCOMPARE(picture.size(), whole.size());
    QCOMPARE(picture.visiblePart().size(), visible);
    QCOMPARE_LE(maxDifference(picture.visiblePart(), whole.copy(QRect(QPoint(), visible))), tolerance);
}

void PictureTest::regionMatchesWholePicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("region");

    // Blocks of five pixels: the colour, and with it the chroma, changes
    // on columns and rows that are no multiple of a block of samples.
    const QImage photo = blockPicture(QSize(83, 45), 5);
    const struct {
        const char *name;
        JpegOptions options;
    } variants[] = {
        {"4:2:0", {.sampling = QSize(2, 2)}},
        {"4:2:2", {.sampling = QSize(2, 1)}},
        {"4:4:0", {.sampling = QSize(1, 2)}},
        {"4:4:4", {.sampling = QSize(1, 1)}},
        {"4:2:0 progressive", {.progressive = true, .sampling = QSize(2, 2)}},
        {"4:2:2 arithmetic", {.arithmetic = true, .sampling = QSize(2, 1)}},
    };
    const QSize regions[] = {QSize(64, 45), QSize(48, 30), QSize(16, 16), QSize(33, 17), QSize(82, 44)};
    auto addRows = [&regions](const char *name, const QByteArray &bytes) {
        for (const QSize region : regions)
            QTest::addRow("%s %dx%d", name, region.width(), region.height()) << bytes << region;
    };
    for (const auto &variant : variants)
        addRows(variant.name, jpegBytes(photo, variant.options));
    addRows("bmp of embedded jpeg", bmpBytes(photo, {.encoding = BmpEncoding::Jpeg}));
    addRows("bmp of embedded png", bmpBytes(photo, {.encoding = BmpEncoding::Png}));
}

void PictureTest::regionMatchesWholePicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, region);
    QVERIFY(!bytes.isEmpty());

    // Every visible pixel as the decoding of the whole picture has it,
    // the last column and row too.
    const Picture whole = pictureFromData(bytes, Everything);
    const Picture part = pictureFromData(bytes, region);
    QCOMPARE(part.size(), whole.size());
    QCOMPARE(part.visiblePart().size(), region);
    QCOMPARE(maxDifference(part.visiblePart(), whole.visiblePart().copy(QRect(QPoint(), region))), 0);
}

void PictureTest::gifScreen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage>("expected");

    const QImage frame = fewColours(QSize(10, 8), 4, 2);
    auto laid = [&frame](QSize screen, QPoint at, QSize region) {
        QImage image(screen.boundedTo(region), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (image.rect().contains(at + QPoint(x, y)))
                    image.setPixel(at + QPoint(x, y), frame.pixel(x, y));
        return image;
    };

    GifOptions offset{.screen = QSize(40, 30), .offset = QPoint(12, 5)};
    QTest::newRow("frame offset") << gifBytes(frame, offset) << Everything << QSize(40, 30)
                                  << laid(QSize(40, 30), QPoint(12, 5), Everything);
    QTest::newRow("frame offset, clipped") << gifBytes(frame, offset) << QSize(15, 7) << QSize(40, 30)
                                           << laid(QSize(40, 30), QPoint(12, 5), QSize(15, 7));
    offset.interlaced = true;
    QTest::newRow("interlaced frame offset, clipped")
        << gifBytes(frame, offset) << QSize(20, 9) << QSize(40, 30) << laid(QSize(40, 30), QPoint(12, 5), QSize(20, 9));

    GifOptions beyond{.screen = QSize(16, 10), .offset = QPoint(9, 6)};
    QTest::newRow("frame beyond the screen") << gifBytes(frame, beyond) << Everything << QSize(16, 10)
                                             << laid(QSize(16, 10), QPoint(9, 6), Everything);

    GifOptions transparent{.transparentIndex = 1};
    QImage holes = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixelIndex(x, y) == 1)
                holes.setPixel(x, y, 0);
    QTest::newRow("transparent index") << gifBytes(frame, transparent) << Everything << frame.size() << holes;

    // A screen of no size takes the size of the frame and its offset.
    QByteArray noScreen = gifBytes(frame, offset);
    setLe(noScreen, 6, 0, 2);
    setLe(noScreen, 8, 0, 2);
    QTest::newRow("no screen size") << noScreen << Everything << QSize(22, 13)
                                    << laid(QSize(22, 13), QPoint(12, 5), Everything);

    // Indices 4 to 7 with a colour map of only two colours: the map size in
    // the screen descriptor shrinks, the codes stay three bits.
    QImage eight(4, 2, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 8; ++i)
        table.append(qRgb(30 * i, 255 - 30 * i, 100));
    eight.setColorTable(table);
    for (int i = 0; i < 8; ++i)
        eight.setPixel(i % 4, i / 4, uint(i));
    QByteArray beyondMap = gifBytes(eight);
    beyondMap[10] = char((uchar(beyondMap[10]) & ~0x07) | 0x00);
    beyondMap.remove(13 + 2 * 3, 6 * 3);
    QImage mapped(4, 2, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 8; ++i)
        mapped.setPixel(i % 4, i / 4, i < 2 ? table[i] : qRgb(0, 0, 0));
    QTest::newRow("index beyond the colour map") << beyondMap << Everything << QSize(4, 2) << mapped;
}

void PictureTest::gifScreen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, region);
    QFETCH(QSize, size);
    QFETCH(QImage, expected);

    const Picture picture = pictureFromData(bytes, region);
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.visiblePart().size(), expected.size());
    QCOMPARE(maxDifference(picture.visiblePart(), expected), 0);
}

void PictureTest::damagedData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<int>("error"); // 0: loads

    const int Invalid = Err::InvalidPicture;
    const int Damaged = Err::PictureLoadFailed;

    // Not a picture this program reads, whatever the name.
    QTest::newRow("empty") << QByteArray() << Everything << Invalid;
    QTest::newRow("text") << QByteArray("Hola, mundo\n") << Everything << Invalid;
    QTest::newRow("png") << pngBytes(blockPicture(QSize(8, 8))) << Everything << Invalid;
    QTest::newRow("gif signature cut short") << QByteArray("GIF8") << Everything << Invalid;
    QTest::newRow("gif of unknown version") << QByteArray("GIF88a\x01\x00\x01\x00\x00\x00\x00;", 14) << Everything
                                            << Invalid;
    QTest::newRow("two jpeg signature bytes") << QByteArray("\xFF\xD8", 2) << Everything << Invalid;

    // JPEG
    const QImage photo = blockPicture(QSize(256, 256), 16);
    const QByteArray jpeg = jpegBytes(photo);
    JpegOptions progressiveOptions{.progressive = true};
    const QByteArray progressive = jpegBytes(photo, progressiveOptions);
    const qsizetype scan = scanData(jpeg);
    QVERIFY(scan > 0);
    QTest::newRow("jpeg signature only") << QByteArray("\xFF\xD8\xFF", 3) << Everything << Damaged;
    QTest::newRow("jpeg ends after its headers") << jpeg.left(scan) << Everything << Damaged;
    QTest::newRow("jpeg ends mid-scan") << jpeg.left(scan + (jpeg.size() - scan) / 2) << Everything << Damaged;
    // Rows below the visible part are never decoded, so their loss goes
    // unnoticed.
    QTest::newRow("jpeg ends below the visible part")
        << jpeg.left(scan + (jpeg.size() - scan) / 2) << QSize(64, 32) << 0;
    // Ending in rows shown is damage, and so is ending in row 32 when row
    // 31 is shown: the upsampler blends row 32's chroma into it.
    QTest::newRow("jpeg ends in the row of MCUs of the last rows shown")
        << jpeg.left(scan + (jpeg.size() - scan) * 5 / 32) << QSize(64, 40) << Damaged;
    QTest::newRow("jpeg ends in the row of MCUs below the last row shown")
        << jpeg.left(scan + (jpeg.size() - scan) * 5 / 32) << QSize(64, 32) << Damaged;
    QTest::newRow("progressive jpeg ends mid-scan") << progressive.left(progressive.size() * 2 / 3) << QSize(8, 8)
                                                    << Damaged;
    // Data missing where the visible rows need it is damage, whatever the
    // coding: arithmetic decoding and a progressive file cut between scans
    // show no error of their own.
    // Every scan is read only as far as the visible rows need. The last refinement
    // scan of a progressive arithmetic file may end early by design (its
    // encoder leaves out trailing zero bytes): a cut there cannot show.
    const struct {
        const char *name;
        JpegOptions options;
        bool lastScanCutShows;
    } codings[] = {
        {"arithmetic jpeg", {.arithmetic = true}, true},
        {"progressive jpeg", {.progressive = true}, true},
        {"progressive arithmetic jpeg", {.progressive = true, .arithmetic = true}, false},
        {"jpeg of a scan per component", {.scanPerComponent = true}, true},
        {"jpeg of an arithmetic scan per component", {.arithmetic = true, .scanPerComponent = true}, true},
    };
    for (const auto &coding : codings) {
        const QByteArray bytes = jpegBytes(photo, coding.options);
        const QList<qsizetype> scans = scanStarts(bytes);
        QVERIFY(!scans.isEmpty());
        const qsizetype lastScan = scanData(bytes.mid(scans.last())) + scans.last();
        QTest::addRow("%s ends after its headers", coding.name) << bytes.left(scanData(bytes)) << Everything << Damaged;
        QTest::addRow("%s ends mid-scan", coding.name) << bytes.left(scans.first() + bytes.size() / 8) << Everything
                                                       << Damaged;
        if (coding.lastScanCutShows) {
            const QByteArray cut = bytes.left(lastScan + (bytes.size() - lastScan) / 3);
            QTest::addRow("%s ends in the last scan", coding.name) << cut << Everything << Damaged;
            // Each scan is read only down to the visible rows (and a row
            // of MCUs more): a cut below them is never seen.
            QTest::addRow("%s ends late in the last scan, below a small region", coding.name)
                << bytes.left(lastScan + (bytes.size() - lastScan) * 9 / 10) << QSize(8, 8) << 0;
        }
        for (qsizetype n = 1; n < scans.size(); n += 2) {
            QTest::addRow("%s ends before scan %d of %d", coding.name, int(n + 1), int(scans.size()))
                << bytes.left(scans[n]) << Everything << Damaged;
            QTest::addRow("%s ends before scan %d of %d, small region", coding.name, int(n + 1), int(scans.size()))
                << bytes.left(scans[n]) << QSize(16, 16) << Damaged;
        }
    }

    // A frame whose height a DNL marker would give later (height 0): a JPEG
    // of a kind libjpeg does not decode, not damage, so nothing is offered
    // for deletion; the loader guesses no height of its own for it, small
    // region or not. A width of 0 has no such excuse.
    QTest::newRow("progressive jpeg of height 0") << withJpegSize(progressive, 256, 0) << QSize(16, 16) << Invalid;
    QTest::newRow("baseline jpeg of height 0") << withJpegSize(jpeg, 256, 0) << Everything << Invalid;
    QTest::newRow("jpeg of width 0") << withJpegSize(jpeg, 0, 256) << Everything << Damaged;

    const qsizetype frameHeader = jpeg.indexOf("\xFF\xC0");
    QVERIFY(frameHeader > 0);
    // Well-formed kinds of JPEG this program does not decode are no
    // damage: 12-bit samples, lossless and hierarchical coding, JPEG-LS.
    // The frame header's marker and sample precision say which.
    auto frame = [&](uchar marker, int precision) {
        return patched(patched(jpeg, frameHeader + 1, marker, 1), frameHeader + 4, quint32(precision), 1);
    };
    QTest::newRow("jpeg of 12-bit samples") << frame(0xC1, 12) << Everything << Invalid;
    QTest::newRow("progressive jpeg of 12-bit samples") << frame(0xC2, 12) << Everything << Invalid;
    QTest::newRow("arithmetic jpeg of 12-bit samples") << frame(0xC9, 12) << Everything << Invalid;
    const struct {
        const char *name;
        uchar marker;
    } processes[] = {
        {"lossless", 0xC3}, {"differential sequential", 0xC5}, {"differential progressive", 0xC6},
        {"differential lossless", 0xC7}, {"arithmetic lossless", 0xCB}, {"arithmetic differential sequential", 0xCD},
        {"arithmetic differential progressive", 0xCE}, {"arithmetic differential lossless", 0xCF}, {"JPEG-LS", 0xF7},
    };
    for (const auto &process : processes)
        QTest::addRow("jpeg, %s", process.name) << frame(process.marker, 8) << Everything << Invalid;
    // A hierarchical file announces its frames before the first of them.
    QByteArray hierarchical = jpeg;
    const int frameLength = uchar(jpeg[frameHeader + 2]) << 8 | uchar(jpeg[frameHeader + 3]);
    hierarchical.insert(frameHeader, patched(jpeg.mid(frameHeader, 2 + frameLength), 1, 0xDE, 1));
    QTest::newRow("jpeg, hierarchical") << hierarchical << Everything << Invalid;
    // A precision no JPEG has is damage.
    QTest::newRow("jpeg of 9-bit samples") << frame(0xC1, 9) << Everything << Damaged;
    QTest::newRow("jpeg of 0-bit samples") << frame(0xC0, 0) << Everything << Damaged;
    QTest::newRow("jpeg of an unknown marker") << patched(jpeg, frameHeader + 1, 0x4F, 1) << Everything << Damaged;
    QTest::newRow("jpeg of no width") << patched(jpeg, frameHeader + 7, 0, 2) << Everything << Damaged;
    QByteArray zeroed = jpeg;
    for (qsizetype i = scan + 40; i < scan + 400; ++i)
        zeroed[i] = '\xFF';
    QTest::newRow("jpeg with a run of garbage") << zeroed << Everything << Damaged;

    // GIF
    const QImage indexed = indexedPicture(photo);
    const QByteArray gif = gifBytes(indexed);
    QTest::newRow("gif ends mid-frame") << gif.left(gif.size() / 2) << Everything << Damaged;
    QTest::newRow("gif ends in its header") << gif.left(10) << Everything << Damaged;
    QTest::newRow("gif without a frame") << QByteArray("GIF89a\x02\x00\x02\x00\x00\x00\x00;", 14) << Everything
                                         << Damaged;
    QTest::newRow("gif with an unknown block") << QByteArray("GIF89a\x02\x00\x02\x00\x00\x00\x00\x77", 14) << Everything
                                               << Damaged;
    // Data that ends before every pixel shown has come is damaged, at any
    // code size; ending below the rows shown is not.
    for (const int codeSize : {2, 8, 11}) {
        const QImage few = fewColours(QSize(64, 64), 4);
        const QByteArray whole = lzwGif(few, {.minimumCodeSize = codeSize});
        QTest::addRow("gif of code size %d ends mid-frame", codeSize)
            << whole.left(whole.size() / 2) << Everything << Damaged;
        QTest::addRow("gif of code size %d ends below the rows shown", codeSize)
            << whole.left(whole.size() / 2) << QSize(64, 16) << 0;
    }
    // Codes that no longer fit in 12 bits, or none at all.
    for (const int codeSize : {0, 12, 255}) {
        QByteArray bytes = lzwGif(fewColours(QSize(8, 8), 2), {.minimumCodeSize = 2});
        bytes[bytes.indexOf(QByteArray("\x2C\x00\x00\x00\x00", 5)) + 10] = char(codeSize);
        QTest::addRow("gif of code size %d", codeSize) << bytes << Everything << Damaged;
    }
    // A huge declared screen and frame with a few bytes of data.
    QTest::newRow("gif 65535x65535 with a tiny body") << tinyGif(65535, 65535) << QSize(1920, 1080) << Damaged;

    // BMP
    const QByteArray bmp = bmpBytes(photo);
    QTest::newRow("bmp signature only") << QByteArray("BM") << Everything << Invalid;
    QTest::newRow("bmp too short for its header size") << QByteArray("BMW y Audi") << Everything << Invalid;
    QTest::newRow("bmp ends in its header") << bmp.left(30) << Everything << Damaged;
    QTest::newRow("bmp pixels cut short") << bmp.left(bmp.size() - 100) << Everything << Damaged;
    // Even when the missing rows are not on view: the header says more.
    QTest::newRow("bmp pixels cut short, small region") << bmp.left(bmp.size() - 100) << QSize(4, 4) << Damaged;
    QTest::newRow("bmp 5000x5000 with 1 KB of data") << bmpHeaderOnly(5000, 5000, 1024) << QSize(1920, 1080)
                                                     << Damaged;
    QTest::newRow("bmp of enormous declared size")
        << bmpHeaderOnly(0x7FFFFFFF, -0x7FFFFFFF, 0) + QByteArray(64, '\0') << QSize(1920, 1080) << Damaged;
    QTest::newRow("bmp of no width") << patched(bmp, 18, 0) << Everything << Damaged;
    QTest::newRow("bmp of negative width") << patched(bmp, 18, quint32(-256)) << Everything << Damaged;
    QTest::newRow("bmp of no height") << patched(bmp, 22, 0) << Everything << Damaged;
    QTest::newRow("bmp of two planes") << patched(bmp, 26, 2, 2) << Everything << Damaged;
    QTest::newRow("bmp of 7 bits") << patched(bmp, 28, 7, 2) << Everything << Damaged;
    // Pictures stored as JPEG or PNG inside: their own damage is damage, a
    // JPEG of a kind not decoded is not.
    BmpOptions embeddedJpeg{.encoding = BmpEncoding::Jpeg};
    BmpOptions embeddedPng{.encoding = BmpEncoding::Png};
    const QByteArray bmpJpeg = bmpBytes(photo, embeddedJpeg);
    const QByteArray bmpPng = bmpBytes(photo, embeddedPng);
    QTest::newRow("bmp of embedded jpeg cut short") << bmpJpeg.left(bmpJpeg.size() / 2) << Everything << Damaged;
    QTest::newRow("bmp of embedded png cut short") << bmpPng.left(bmpPng.size() / 2) << Everything << Damaged;
    QTest::newRow("bmp of embedded jpeg holding plain pixels") << patched(bmp, 30, 4) << Everything << Damaged;
    QTest::newRow("bmp of embedded png holding plain pixels") << patched(bmp, 30, 5) << Everything << Damaged;
    const qsizetype innerFrame = bmpJpeg.indexOf("\xFF\xC0");
    QVERIFY(innerFrame > 0);
    QTest::newRow("bmp of embedded jpeg of 12-bit samples")
        << patched(patched(bmpJpeg, innerFrame + 1, 0xC1, 1), innerFrame + 4, 12, 1) << Everything << Invalid;
    QTest::newRow("bmp rle8 of 24 bits") << patched(bmp, 30, 1) << Everything << Damaged;
    QTest::newRow("bmp bit fields of 24 bits") << patched(bmp, 30, 3) << Everything << Damaged;
    // Well-formed kinds of BMP this program does not decode; the pixel
    // data is never looked at. A header size no BMP has means the two
    // letters were no BMP signature in the first place.
    QTest::newRow("bmp of unknown header") << patched(bmp, 14, 20) << Everything << Invalid;
    QTest::newRow("text starting with BM")
        << QByteArray("BMW y Audi son marcas alemanas; esto no es una imagen.\n") << Everything << Invalid;
    QByteArray bmp64 = patched(bmpHeaderOnly(16, 16, 16 * 16 * 8), 28, 64, 2);
    QTest::newRow("bmp of 64 bits") << bmp64 << Everything << Invalid;
    BmpOptions os2{.headerSize = 64};
    QTest::newRow("bmp os/2 rle24") << patched(bmpBytes(photo, os2), 30, 4) << Everything << Invalid;
    BmpOptions os2Mono{.bitsPerPixel = 1, .headerSize = 64};
    QTest::newRow("bmp os/2 huffman") << patched(bmpBytes(fewColours(QSize(64, 64), 2), os2Mono), 30, 3)
                                      << Everything << Invalid;
    for (const quint32 cmyk : {11, 12, 13})
        QTest::addRow("bmp of cmyk compression %u", cmyk) << patched(bmp, 30, cmyk) << Everything << Invalid;
    // Combinations no writer makes are damage.
    QTest::newRow("bmp os/2 rle24 of 8 bits") << patched(patched(bmpBytes(photo, os2), 30, 4), 28, 8, 2) << Everything
                                              << Damaged;
    QTest::newRow("bmp of unknown compression") << patched(bmp, 30, 9) << Everything << Damaged;
    QTest::newRow("bmp pixels past the end") << patched(bmp, 10, quint32(bmp.size() + 10)) << Everything << Damaged;
    QTest::newRow("bmp pixels inside the header") << patched(bmp, 10, 20) << Everything << Damaged;

    BmpOptions rleOptions{.bitsPerPixel = 8, .encoding = BmpEncoding::Rle8};
    const QByteArray rle = bmpBytes(fewColours(QSize(64, 64), 16, 3), rleOptions);
    QTest::newRow("bmp rle8 ends early") << rle.left(rle.size() - 40) << Everything << Damaged;
    QTest::newRow("bmp rle8 without end marker") << rle.left(rle.size() - 2) << Everything << Damaged;
    QByteArray literal = rle.left(uchar(rle[10]));
    literal.append(QByteArray("\x00\xF0\x01\x02", 4)); // 240 literal bytes announced, two given
    QTest::newRow("bmp rle8 literal past the end") << literal << Everything << Damaged;
}

void PictureTest::damagedData()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, region);
    QFETCH(int, error);
    QCOMPARE(errorOf([&] { pictureFromData(bytes, region); }), error);

    const QString path = file(QStringLiteral("damaged.jpg"));
    QVERIFY(writeNativeFile(path, bytes));
    QCOMPARE(errorOf([&] { pictureFromFile(path, region); }), error);
}

// Files libjpeg warns about but decodes as the file means them: shown as
// the unwarned file is, never offered for deletion.
void PictureTest::warnedButWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("whole"); // the file without the oddity
    QTest::addColumn<QSize>("region");

    const QImage photo = blockPicture(QSize(256, 256), 16);
    const QByteArray jpeg = jpegBytes(photo);
    const QByteArray progressive = jpegBytes(photo, {.progressive = true});
    const qsizetype scan = scanData(jpeg);
    QVERIFY(scan > 0);
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    QVERIFY(frame > 0);
    auto inserted = [](QByteArray bytes, qsizetype at, const QByteArray &what) { return bytes.insert(at, what); };

    // Ss, Se, Ah and Al, the three bytes that end a scan's header, of a
    // progressive scan in a sequential file: libjpeg reads all 64
    // coefficients all the same.
    QTest::newRow("sequential jpeg of progressive scan parameters")
        << patched(jpeg, scan - 2, 0x05, 1) << jpeg << Everything;
    QTest::newRow("jpeg of junk before its frame")
        << inserted(jpeg, frame, QByteArray("\x00\x12junk\x7F", 7)) << jpeg << Everything;
    QTest::newRow("jpeg of an application segment no program knows")
        << inserted(jpeg, frame, QByteArray("\xFF\xE9\x00\x0Dsomething!", 15)) << jpeg << Everything;
    // A height given again in a DNL segment after the data, though the
    // frame gives it: libjpeg passes over it.
    const QByteArray dnl("\xFF\xDC\x00\x04\x01\x00", 6);
    QTest::newRow("jpeg of a needless DNL segment") << inserted(jpeg, jpeg.size() - 2, dnl) << jpeg << Everything;
    const QList<qsizetype> scans = scanStarts(progressive);
    QVERIFY(scans.size() > 2);
    QTest::newRow("progressive jpeg of a needless DNL segment between scans")
        << inserted(progressive, scans[2], dnl) << progressive << Everything;
    // The data ends in the third row of MCUs (rows 32 to 47). Rows 0 to
    // 30 are shown; libjpeg reads that row of MCUs to make row 31, whose
    // chroma blends in row 32's, but none shown needs it.
    const qsizetype inRow2 = scan + (jpeg.size() - scan) * 5 / 32;
    QTest::newRow("jpeg ending in the row of MCUs below the rows shown")
        << jpeg.left(inRow2) << jpeg << QSize(64, 31);
}

void PictureTest::warnedButWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, whole);
    QFETCH(QSize, region);
    Picture expected;
    QCOMPARE(errorOf([&] { expected = pictureFromData(whole, region); }), 0);
    Picture picture;
    QCOMPARE(errorOf([&] { picture = pictureFromData(bytes, region); }), 0);
    QCOMPARE(picture.size(), expected.size());
    QVERIFY2(picture.visiblePart() == expected.visiblePart(), "the pixels shown differ from the whole file's");
}

// Scans and blocks are counted before the first scan is decoded: a file of
// too many is refused (481) even though its second scan is broken, which
// decoding would find (50003).
void PictureTest::blocksCountedFirst_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("region");

    // The component id of the second scan, the byte after its header's
    // length and component count, names no component of the frame.
    auto brokenSecondScan = [](QByteArray bytes) {
        const QList<qsizetype> scans = scanStarts(bytes);
        return scans.size() < 2 ? QByteArray() : patched(bytes, scans[1] + 5, 0x77, 1);
    };
    QTest::newRow("501 scans") << brokenSecondScan(jpegScanBomb(QSize(64, 64), 500)) << QSize(465, 427);
    // 200 scans of a flat 4096x4096 picture, upside down: every scan walks
    // its quarter of a million blocks, from a few bytes.
    const QByteArray flat = withLastScanRepeated(flatProgressiveJpeg(QSize(4096, 4096)), 199);
    QTest::newRow("200 scans of 4096x4096, upside down")
        << brokenSecondScan(withExif(flat, exifOrientation(3))) << QSize(465, 427);
    // Upright, each scan is read down to the rows shown: 200 scans of
    // 4096 columns of them are as much.
    QTest::newRow("200 scans of 4096x4096, full view") << brokenSecondScan(flat) << QSize(1920, 1080);
    // Three scans, one a component, are few blocks to decode, but they are
    // all held before the first row comes out: 1.5 million blocks (192 MB
    // of coefficients) from 300 bytes of arithmetic coding.
    const QByteArray threeScans =
        jpegBytes(blockPicture(QSize(64, 64), 64), {.arithmetic = true, .scanPerComponent = true});
    QTest::newRow("3 scans of 8192x8192, upside down")
        << brokenSecondScan(withExif(withJpegSize(threeScans, 8192, 8192), exifOrientation(3))) << QSize(465, 427);
}

void PictureTest::blocksCountedFirst()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, region);
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(errorOf([&] { pictureFromData(bytes, region); }), int(Err::InvalidPicture));
}

void PictureTest::fileErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");

    const QString bmp = file(QStringLiteral("present.bmp"));
    QVERIFY(writeBmp(bmp, blockPicture(QSize(4, 4))));
    QTest::newRow("missing file") << file(QStringLiteral("absent.jpg")) << int(Err::FileNotFound);
    QTest::newRow("missing folder") << file(QStringLiteral("absent/picture.jpg")) << int(Err::PathNotFound);
    QTest::newRow("file used as a folder") << bmp + QStringLiteral("/picture.jpg") << int(Err::PathNotFound);
    QTest::newRow("folder") << m_dir.path() << int(Err::FileAccess);
    QTest::newRow("folder with a picture's name") << file(QStringLiteral("folder.jpg")) << int(Err::FileAccess);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.jpg")));
}

void PictureTest::fileErrors()
{
    QFETCH(QString, path);
    QFETCH(int, error);
    QCOMPARE(errorOf([&] { pictureFromFile(path, Everything); }), error);
}

void PictureTest::permissionDenied()
{
    LUMENARO_RUN_UNPRIVILEGED_AS_ROOT();
    const QString path = file(QStringLiteral("locked.bmp"));
    QVERIFY(writeBmp(path, blockPicture(QSize(4, 4))));
    QCOMPARE(::chmod(nativePath(path).constData(), 0), 0);
    QCOMPARE(errorOf([&] { pictureFromFile(path, Everything); }), int(Err::PermissionDenied));
}

void PictureTest::emptyPath()
{
    QVERIFY(pictureFromFile(QString(), QSize(10, 10)).isEmpty());
    QVERIFY(pictureFromFile(QString(), QSize(10, 10)).size().isEmpty());
}

void PictureTest::nonUtf8Name()
{
    const QString path = nativeNamedPath(m_dir.path(), QByteArray("a\xF1o.jpg"));
    QVERIFY(nativePath(path).endsWith(QByteArray("/a\xF1o.jpg")));
    const QImage photo = blockPicture(QSize(48, 32), 16);
    QVERIFY(writeJpeg(path, photo));
    const Picture picture = pictureFromFile(path, Everything);
    QCOMPARE(picture.size(), QSize(48, 32));
    QCOMPARE_LE(maxDifference(picture.visiblePart(), photo, 16, 8), 12);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    QCOMPARE(::unlink(nativePath(path).constData()), 0);
}

void PictureTest::largeJpeg()
{
    // Written row by row: the whole picture never sits in memory here.
    const QSize size(8000, 6000);
    const QImage corner = blockPicture(QSize(256, 16), 16);
    const QByteArray bytes = jpegBytes(size, [&corner](int y, uchar *rgb) {
        for (int x = 0; x < 8000; ++x) {
            const QRgb c = corner.pixel(x % 256, 0) ^ (y / 16 % 2 ? 0x00FFFFFF : 0);
            rgb[3 * x] = uchar(qRed(c));
            rgb[3 * x + 1] = uchar(qGreen(c));
            rgb[3 * x + 2] = uchar(qBlue(c));
        }
    }, {.quality = 75});
    QVERIFY(!bytes.isEmpty());
    const QString path = file(QStringLiteral("large.jpg"));
    QVERIFY(writeNativeFile(path, bytes));

    // The visible part stays small even with a budget far below the size of
    // the decoded picture.
    const BudgetGuard budget(4 * 1024 * 1024);
    const Picture picture = pictureFromFile(path, QSize(465, 427));
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.visiblePart().size(), QSize(465, 427));
    QImage expected(465, 427, QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            expected.setPixel(x, y, corner.pixel(x % 256, 0) ^ (y / 16 % 2 ? 0x00FFFFFF : 0));
    QCOMPARE_LE(maxDifference(picture.visiblePart(), expected, 16, 8), 16);
}

// An Exif block is hostile input like the rest of the file: each of these
// is an orientation of 6 (a quarter turn) with one field broken, and must
// be read as orientation 1, never as damage, never past its end.
void PictureTest::malformedExif_data()
{
    QTest::addColumn<QByteArray>("tiff");
    const QByteArray turned = exifOrientation(6);
    auto broken = [&turned](qsizetype at, QByteArray bytes) {
        QByteArray tiff = turned;
        tiff.replace(at, bytes.size(), bytes);
        return tiff;
    };
    // Offsets in the block: 0 byte order, 2 the number 42, 4 the first
    // directory's offset, 8 its number of entries, 10 the entry's tag, 12
    // its type, 14 its count, 18 its value.
    QTest::newRow("no byte order") << broken(0, "XX");
    QTest::newRow("not 42") << broken(2, QByteArray("\x2B\x00", 2));
    QTest::newRow("directory past the end") << broken(4, QByteArray("\xF0\xFF\xFF\xFF", 4));
    QTest::newRow("directory at the last byte") << broken(4, QByteArray("\x19\x00\x00\x00", 4));
    QTest::newRow("directory inside the header") << broken(4, QByteArray("\x02\x00\x00\x00", 4));
    // 65535 entries in a block of one, that one of another tag.
    QTest::newRow("entries past the end") << broken(8, QByteArray("\xFF\xFF\x00\x01", 4));
    QTest::newRow("orientation as a rational") << broken(12, QByteArray("\x05\x00", 2));
    // A LONG is read whole: its low half alone would say 6.
    QTest::newRow("orientation as a long of 65542") << exifOrientation(65542, false, ExifType::Long);
    QTest::newRow("orientation as a negative slong") << exifOrientation(-6, true, ExifType::SignedLong);
    QTest::newRow("two orientations") << broken(14, QByteArray("\x02\x00\x00\x00", 4));
    QTest::newRow("orientation 0") << exifOrientation(0);
    QTest::newRow("orientation 9") << exifOrientation(9);
    QTest::newRow("orientation 65535") << exifOrientation(65535, true);
    QTest::newRow("header cut short") << turned.left(6);
    QTest::newRow("entry cut short") << turned.left(16);
    QTest::newRow("empty") << QByteArray();
}

void PictureTest::malformedExif()
{
    QFETCH(QByteArray, tiff);
    const QImage photo = blockPicture(QSize(96, 64), 16);
    const QByteArray plain = jpegBytes(photo);
    Picture expected;
    Picture picture;
    QCOMPARE(errorOf([&] { expected = pictureFromData(plain, QSize(80, 60)); }), 0);
    QCOMPARE(errorOf([&] { picture = pictureFromData(withExif(plain, tiff), QSize(80, 60)); }), 0);
    QCOMPARE(picture.size(), photo.size());
    QCOMPARE(picture.visiblePart(), expected.visiblePart());
}

// Every EXIF orientation shows the picture upright, whole and clipped to a
// region (the decoder then reads only the stored part that is shown).
void PictureTest::exifOrientations_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("region");

    const QByteArray jpeg = jpegBytes(blockPicture(QSize(96, 64), 16));
    // The standard's SHORT, and the LONG and SLONG some writers use.
    const std::pair<ExifType, const char *> types[] = {
        {ExifType::Short, "short"}, {ExifType::Long, "long"}, {ExifType::SignedLong, "slong"}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool bigEndian : {false, true}) {
            for (const auto &[type, typeName] : types) {
                const QByteArray bytes = withExif(jpeg, exifOrientation(orientation, bigEndian, type));
                const char *order = bigEndian ? "Motorola" : "Intel";
                QTest::addRow("%d, %s, %s, whole", orientation, typeName, order) << bytes << orientation << Everything;
                QTest::addRow("%d, %s, %s, clipped", orientation, typeName, order)
                    << bytes << orientation << QSize(40, 36);
            }
        }
    }
}

void PictureTest::exifOrientations()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, orientation);
    QFETCH(QSize, region);

    const QImage stored = blockPicture(QSize(96, 64), 16);
    Picture picture;
    const int error = errorOf([&] { picture = pictureFromData(bytes, region); });
    QVERIFY2(error == 0, qPrintable(QStringLiteral("EXIF orientation %1 does not load: error %2").arg(orientation).arg(error)));
    QCOMPARE(picture.size(), upright(stored, orientation).size());
    const QImage shown = picture.visiblePart();
    QCOMPARE(shown.size(), picture.size().boundedTo(region));

    // Which orientation the picture shown is in: the one whose upright
    // picture it matches best, at the middle of every block.
    int closest = 0, closestDifference = 1000;
    for (int candidate = 1; candidate <= 8; ++candidate) {
        const QImage expected = upright(stored, candidate);
        if (expected.size() != picture.size())
            continue;
        const int difference = maxDifference(shown, expected.copy(QRect(QPoint(), shown.size())), 16, 8);
        if (difference < closestDifference) {
            closest = candidate;
            closestDifference = difference;
        }
    }
    QVERIFY2(closest == orientation,
             qPrintable(QStringLiteral("EXIF orientation %1 is shown as orientation %2 would be")
                            .arg(orientation)
                            .arg(closest)));
    QVERIFY2(closestDifference <= 16,
             qPrintable(QStringLiteral("off by %1 from the upright picture").arg(closestDifference)));
}

void PictureTest::memoryBudget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<int>("error");

    const QImage photo = blockPicture(QSize(1024, 768), 16);
    JpegOptions progressive{.progressive = true};
    const QByteArray progressiveJpeg = jpegBytes(photo, progressive);
    const QByteArray baselineJpeg = jpegBytes(photo);
    const qint64 small = 1024 * 1024;

    QTest::newRow("progressive jpeg within the budget") << progressiveJpeg << pictureMemoryBudget << QSize(64, 64) << 0;
    // A progressive picture holds the coefficients of every row down to the
    // visible ones (and one row of MCUs more) before its first row.
    QTest::newRow("progressive jpeg beyond the budget") << progressiveJpeg << small << QSize(64, 768)
                                                        << int(Err::OutOfMemory);
    QTest::newRow("progressive jpeg, visible rows within the budget") << progressiveJpeg << small << QSize(64, 64)
                                                                      << 0;
    QTest::newRow("baseline jpeg, same budget") << baselineJpeg << small << QSize(64, 64) << 0;
    QTest::newRow("visible part beyond the budget") << bmpBytes(photo) << small << QSize(1024, 768)
                                                    << int(Err::OutOfMemory);
    QTest::newRow("visible part within the budget") << bmpBytes(photo) << small << QSize(500, 500) << 0;
    // A PNG inside a BMP is decoded a row at a time, down to the visible
    // part's bottom: what it holds at once is a few rows of the whole width.
    BmpOptions png{.encoding = BmpEncoding::Png};
    QTest::newRow("bmp of embedded png, small budget") << bmpBytes(photo, png) << small << QSize(64, 64) << 0;
    const QByteArray widePng = bmpBytes(blockPicture(QSize(60000, 64)), png);
    QTest::newRow("bmp of embedded png, rows beyond the budget") << widePng << small << QSize(64, 64)
                                                                 << int(Err::OutOfMemory);
    QTest::newRow("bmp of embedded png, rows within the budget") << widePng << 4 * small << QSize(64, 64) << 0;
    BmpOptions jpeg{.encoding = BmpEncoding::Jpeg};
    QTest::newRow("bmp of embedded jpeg, small budget") << bmpBytes(photo, jpeg) << small << QSize(64, 64) << 0;
}

void PictureTest::memoryBudget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, budget);
    QFETCH(QSize, region);
    QFETCH(int, error);

    const BudgetGuard guard(budget);
    QCOMPARE(errorOf([&] {
                 const Picture picture = pictureFromData(bytes, region);
                 QCOMPARE(picture.visiblePart().size(), region);
             }),
             error);
}

void PictureTest::screenRegion()
{
    QSize largest;
    for (const QScreen *screen : QGuiApplication::screens())
        largest = largest.expandedTo(screen->geometry().size());
    QVERIFY(!largest.isEmpty());
    QCOMPARE(pictureRegionLimit(), largest);

    // Asked for that region, a picture is decoded as far as the largest screen.
    const QSize size = largest + QSize(7, 5);
    const QString path = file(QStringLiteral("screen.bmp"));
    BmpOptions options{.bitsPerPixel = 8};
    QVERIFY(writeBmp(path, fewColours(size, 4, 32), options));
    const Picture picture = pictureFromFile(path, pictureRegionLimit());
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.visiblePart().size(), largest);
}

QTEST_MAIN(PictureTest)
#include "tst_picture.moc"
