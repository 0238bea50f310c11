// SPDX-License-Identifier: GPL-3.0-or-later
// The loader's pixels against another decoder's: djpeg for JPEG, ImageMagick
// for GIF and BMP. Each picture is larger than the region both ways, and the
// region is that of the browser's preview or of a whole screen; what the
// picture box shows (transparency laid over its background) must match the
// other decoder's picture laid over the same colour. Without the other
// decoder a comparison is skipped, or fails under CI=true.
#include "support/craftedpictures.h"
#include "support/otherdecoders.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "platform/pictures/picture.h"

#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// Larger than the largest region; 1920 columns of it are 120 whole blocks
// of 4:2:0 and 4:2:2 chroma, so the last one shown has a neighbour.
const QSize PictureSize(2050, 1210);
const QSize PreviewRegion(465, 427);
const QSize ScreenRegion(1920, 1080);
const QSize WholeMcuRowsRegion(640, 480);

quint32 mixed(int x, int y)
{
    quint32 h = quint32(x) * 0x9E3779B1u ^ quint32(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

// A photograph stand-in: gradients under small cells of their own colour,
// so that colour and chroma change all over, at every column.
QImage photo()
{
    QImage picture(PictureSize, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const quint32 cell = mixed(x / 3, y / 3);
            line[x] = qRgb(int((x * 160 / PictureSize.width() + (cell & 0x5F)) & 0xFF),
                           int((y * 160 / PictureSize.height() + ((cell >> 8) & 0x5F)) & 0xFF),
                           int(((x + y) * 90 / PictureSize.width() + ((cell >> 16) & 0x7F)) & 0xFF));
        }
    }
    return picture;
}

// Cells of `colours` well apart colours (at most 216), as an indexed picture.
QImage palettePicture(int colours)
{
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.append(qRgb(i % 6 * 51, i / 6 % 6 * 51, i / 36 * 51));
    QImage picture(PictureSize, QImage::Format_Indexed8);
    picture.setColorTable(table);
    for (int y = 0; y < picture.height(); ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            line[x] = uchar(mixed(x / 5, y / 3) % quint32(colours));
    }
    return picture;
}

// The same picture with holes: index 0 becomes transparent where present.
QImage withHoles(const QImage &indexed)
{
    QImage picture = indexed.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (mixed(x / 7, y / 5) % 4 == 0)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return picture;
}

// The picture with every level of alpha, changing across and down.
QImage translucent(const QImage &picture)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = (line[x] & 0x00FFFFFF) | quint32((x + 3 * y) & 0xFF) << 24;
    }
    return out;
}

QString packageOf(const QString &tool)
{
    return tool == QLatin1String("djpeg") || tool == QLatin1String("cjpeg") ? QStringLiteral("libjpeg-turbo-progs")
                                                                            : QStringLiteral("imagemagick");
}

// How a test picture is made: a command (program and arguments, with
// {in} and {out} for the paths), bytes written here, or another test
// picture's bytes changed.
struct Making
{
    QStringList command{};
    QByteArray bytes{};
    QString from{};
    std::function<QByteArray(QByteArray)> change{};
};

// A 16-bit BMP with a 40-byte header whose bit-field masks were left out,
// with the 5-5-5 masks written in.
QByteArray withMasks555(QByteArray bmp)
{
    QByteArray masks(12, '\0');
    setLe(masks, 0, 0x7C00);
    setLe(masks, 4, 0x03E0);
    setLe(masks, 8, 0x001F);
    bmp.insert(54, masks);
    setLe(bmp, 2, quint32(bmp.size()));
    setLe(bmp, 10, 54 + 12);
    return bmp;
}

} // namespace

class PixelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matchesOtherDecoder_data();
    void matchesOtherDecoder();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString make(const QString &name, const Making &making);
    QImage reference(const QString &file, const QString &tool, const QColor &background);

    QTemporaryDir m_dir;
    QHash<QString, Making> m_makings;
    QSet<QString> m_made;
};

void PixelsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QImage truecolour = photo();
    const QImage palette = palettePicture(216);
    QVERIFY(truecolour.save(path(QStringLiteral("photo.ppm"))));
    QVERIFY(palette.save(path(QStringLiteral("palette.png"))));
    QVERIFY(withHoles(palette).save(path(QStringLiteral("holes.png"))));
    QVERIFY(translucent(truecolour).save(path(QStringLiteral("translucent.png"))));
    // For cjpeg -scans: each component in a sequential scan of its own.
    QVERIFY(writeNativeFile(path(QStringLiteral("scan-per-component.txt")), "0;\n1;\n2;\n"));
}

QString PixelsTest::make(const QString &name, const Making &making)
{
    const QString out = path(name);
    if (m_made.contains(name))
        return out;
    if (!making.from.isEmpty()) {
        QFile from(make(making.from, m_makings[making.from]));
        if (!from.open(QIODevice::ReadOnly) || !writeNativeFile(out, making.change(from.readAll())))
            return {};
    } else if (making.command.isEmpty()) {
        if (!writeNativeFile(out, making.bytes))
            return {};
    } else {
        QStringList arguments = making.command.mid(1);
        for (QString &argument : arguments) {
            argument.replace(QLatin1String("{out}"), out);
            argument.replace(QLatin1String("{in}"), m_dir.path() + QLatin1Char('/'));
        }
        QProcess tool;
        tool.start(findTool(making.command.first()), arguments);
        if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            qWarning() << making.command.first() << arguments << tool.readAllStandardError();
            return {};
        }
    }
    m_made.insert(name);
    return out;
}

QImage PixelsTest::reference(const QString &file, const QString &tool, const QColor &background)
{
    const QString out = file + QStringLiteral(".reference.ppm");
    if (QFile::exists(out))
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    QStringList arguments;
    if (tool == QLatin1String("djpeg")) {
        arguments = {QStringLiteral("-outfile"), out, file};
    } else {
        // Upright by its EXIF orientation, laid over the background, as the
        // picture box shows it. (+repage: ImageMagick 6 turns a picture but
        // not its canvas; a GIF's frame keeps its place on its screen.)
        arguments = {file};
        if (file.endsWith(QLatin1String(".jpg")))
            arguments << QStringLiteral("-auto-orient") << QStringLiteral("+repage");
        arguments << QStringLiteral("-background") << background.name() << QStringLiteral("-flatten")
                  << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("-type")
                  << QStringLiteral("TrueColor") << QStringLiteral("PPM:") + out;
    }
    QProcess process;
    process.start(findTool(tool), arguments);
    const bool finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    // djpeg ends with 2 after warnings alone ("Premature end of JPEG file"
    // for a file without its end marker): decoded, without an error.
    const int status = process.exitCode();
    if (!finished || (status != 0 && !(tool == QLatin1String("djpeg") && status == 2))) {
        qWarning() << tool << arguments << process.readAllStandardError();
        return {};
    }
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

void PixelsTest::matchesOtherDecoder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("referenceTool");
    QTest::addColumn<QString>("referenceOf"); // the file the other decoder reads; empty: the same
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QSize>("region");
    QTest::addColumn<QSize>("size"); // the picture's size, upright

    struct Variant
    {
        const char *name;
        Making making;
        const char *referenceTool;
        const char *referenceOf = "";
        int tolerance = 0;
        bool transposed = false; // turned a quarter by its EXIF orientation
    };
    const QString convert = QStringLiteral("convert");
    auto cjpeg = [](QStringList options) {
        return Making{.command = QStringList{QStringLiteral("cjpeg"), QStringLiteral("-quality"), QStringLiteral("90")}
                          + options
                          + QStringList{QStringLiteral("-outfile"), QStringLiteral("{out}"),
                                        QStringLiteral("{in}photo.ppm")}};
    };
    auto magick = [&convert](const QString &source, QStringList options, const QString &format) {
        return Making{.command = QStringList{convert, QStringLiteral("{in}") + source} + options
                          + QStringList{format + QStringLiteral(":{out}")}};
    };
    const QString photoSource = QStringLiteral("photo.ppm");
    const QString paletteSource = QStringLiteral("palette.png");
    const QString bmp3 = QStringLiteral("BMP3");

    const QImage colours16 = palettePicture(16);
    const QImage colours4 = palettePicture(4);
    const QImage colours216 = palettePicture(216);
    const QImage truecolour = photo();
    BmpOptions rle4{.bitsPerPixel = 4, .encoding = BmpEncoding::Rle4};
    BmpOptions twoBits{.bitsPerPixel = 2};
    BmpOptions fourBits{.bitsPerPixel = 4};
    BmpOptions topDown{.topDown = true};
    BmpOptions plain32{.bitsPerPixel = 32};
    BmpOptions fields565{.bitsPerPixel = 16, .encoding = BmpEncoding::Bitfields};
    BmpOptions rgba4444{.bitsPerPixel = 16, .encoding = BmpEncoding::Bitfields, .headerSize = 124,
                        .masks = {0x0F00, 0x00F0, 0x000F}, .alphaMask = 0xF000};
    GifOptions onScreen{.screen = PictureSize, .offset = QPoint(301, 187)};
    GifOptions transparentOnScreen{.screen = PictureSize, .offset = QPoint(17, 9), .transparentIndex = 0};

    const Variant variants[] = {
        {"baseline-444.jpg", cjpeg({QStringLiteral("-sample"), QStringLiteral("1x1")}), "djpeg"},
        {"baseline-420.jpg", cjpeg({QStringLiteral("-sample"), QStringLiteral("2x2")}), "djpeg"},
        {"baseline-422.jpg", cjpeg({QStringLiteral("-sample"), QStringLiteral("2x1")}), "djpeg"},
        {"baseline-440.jpg", cjpeg({QStringLiteral("-sample"), QStringLiteral("1x2")}), "djpeg"},
        {"progressive-420.jpg", cjpeg({QStringLiteral("-progressive")}), "djpeg"},
        {"progressive-422.jpg", cjpeg({QStringLiteral("-progressive"), QStringLiteral("-sample"), QStringLiteral("2x1")}),
         "djpeg"},
        {"arithmetic-420.jpg", cjpeg({QStringLiteral("-arithmetic")}), "djpeg"},
        {"progressive-444.jpg", cjpeg({QStringLiteral("-progressive"), QStringLiteral("-sample"), QStringLiteral("1x1")}),
         "djpeg"},
        // Each scan's rows below the visible ones are skipped to the next
        // marker, restart markers among them.
        {"progressive-restarts-420.jpg",
         cjpeg({QStringLiteral("-progressive"), QStringLiteral("-restart"), QStringLiteral("1")}), "djpeg"},
        {"scan-per-component-420.jpg", cjpeg({QStringLiteral("-scans"), QStringLiteral("{in}scan-per-component.txt")}),
         "djpeg"},
        {"arithmetic-progressive-420.jpg", cjpeg({QStringLiteral("-arithmetic"), QStringLiteral("-progressive")}),
         "djpeg"},
        {"arithmetic-progressive-422.jpg",
         cjpeg({QStringLiteral("-arithmetic"), QStringLiteral("-progressive"), QStringLiteral("-sample"),
                QStringLiteral("2x1")}),
         "djpeg"},
        {"restarts-422.jpg", cjpeg({QStringLiteral("-restart"), QStringLiteral("1"), QStringLiteral("-sample"),
                                    QStringLiteral("2x1")}),
         "djpeg"},
        {"greyscale.jpg", cjpeg({QStringLiteral("-grayscale")}), "djpeg"},
        // djpeg writes no CMYK as RGB: ImageMagick's inks, rounded.
        {"adobe-cmyk.jpg", {.bytes = jpegBytes(truecolour, {.cmyk = true})}, "convert"},
        // Its data ends above its flat last rows, which the decoders read
        // from the zero bytes its encoder left out.
        {"arithmetic-flat-last-rows.jpg", {.bytes = arithmeticJpegOfFlatRows(truecolour, 300)}, "djpeg"},

        {"plain.gif", magick(paletteSource, {QStringLiteral("+dither")}, QStringLiteral("GIF")), "convert"},
        {"interlaced.gif", magick(paletteSource, {QStringLiteral("+dither"), QStringLiteral("-interlace"),
                                                  QStringLiteral("GIF")},
                                  QStringLiteral("GIF")),
         "convert"},
        {"transparent.gif", magick(QStringLiteral("holes.png"), {QStringLiteral("+dither")}, QStringLiteral("GIF")),
         "convert"},
        {"frame-on-screen.gif", {.bytes = gifBytes(colours16.copy(0, 0, 1700, 950), onScreen)}, "convert"},
        {"transparent-frame-on-screen.gif",
         {.bytes = gifBytes(colours16.copy(0, 0, 2000, 1100), transparentOnScreen)}, "convert"},

        // LZW minimum code sizes past 8, and data that ends inside its last
        // sub-block once every pixel has come.
        {"code-size-11.gif", {.bytes = lzwGif(colours216, {.minimumCodeSize = 11})}, "convert"},
        {"code-size-10-transparent.gif",
         {.bytes = lzwGif(colours216, {.minimumCodeSize = 10, .transparentIndex = 0})}, "convert"},
        // ImageMagick 6 refuses a sub-block that ends short wherever it
        // ends: it reads the same file whole.
        {"code-size-8.gif", {.bytes = lzwGif(colours216)}, "convert"},
        {"cut-after-last-pixel.gif", {.bytes = lzwGif(colours216, {.cutAfterLastPixel = true})}, "convert",
         "code-size-8.gif"},
        {"code-size-9-interlaced.gif", {.bytes = lzwGif(colours216, {.minimumCodeSize = 9, .interlaced = true})},
         "convert"},
        {"code-size-9-interlaced-cut-after-last-pixel.gif",
         {.bytes = lzwGif(colours216, {.minimumCodeSize = 9, .interlaced = true, .cutAfterLastPixel = true})},
         "convert", "code-size-9-interlaced.gif"},

        {"1-bit.bmp", magick(paletteSource, {QStringLiteral("-monochrome")}, bmp3), "convert"},
        {"4-bit.bmp", magick(paletteSource, {QStringLiteral("+dither"), QStringLiteral("-colors"), QStringLiteral("16"),
                                             QStringLiteral("-compress"), QStringLiteral("None")},
                             bmp3),
         "convert"},
        {"8-bit.bmp", magick(paletteSource, {QStringLiteral("-compress"), QStringLiteral("None")}, bmp3), "convert"},
        {"rle8.bmp", magick(paletteSource, {QStringLiteral("-compress"), QStringLiteral("RLE")}, bmp3), "convert"},
        {"rle4.bmp", {.bytes = bmpBytes(colours16, rle4)}, "convert"},
        // ImageMagick reads no 2-bit BMP: it reads the same indices at 4 bits.
        {"2-bit.bmp", {.bytes = bmpBytes(colours4, twoBits)}, "convert", "2-bit-as-4-bit.bmp"},
        {"2-bit-as-4-bit.bmp", {.bytes = bmpBytes(colours4, fourBits)}, "convert"},
        {"16-bit-565.bmp", magick(photoSource, {QStringLiteral("-define"), QStringLiteral("bmp:subtype=RGB565")},
                                  QStringLiteral("BMP")),
         "convert", "", 1},
        {"16-bit-fields-565.bmp", {.bytes = bmpBytes(truecolour, fields565)}, "convert", "", 1},
        // Bit fields without their masks, meaning 5-5-5. ImageMagick writes
        // them but reads them black: it reads them with the masks put in.
        {"16-bit-555-no-masks.bmp",
         magick(photoSource, {QStringLiteral("-define"), QStringLiteral("bmp:subtype=RGB555")}, bmp3), "convert",
         "16-bit-555-masks-put-in.bmp", 1},
        {"16-bit-555-masks-put-in.bmp", {.from = QStringLiteral("16-bit-555-no-masks.bmp"), .change = withMasks555}, "convert",
         "", 1},
        {"24-bit.bmp", magick(photoSource, {QStringLiteral("-type"), QStringLiteral("TrueColor")}, bmp3), "convert"},
        {"24-bit-top-down.bmp", {.bytes = bmpBytes(truecolour, topDown)}, "convert"},
        {"32-bit.bmp", {.bytes = bmpBytes(truecolour, plain32)}, "convert"},
        {"32-bit-fields-alpha.bmp",
         magick(photoSource, {QStringLiteral("-alpha"), QStringLiteral("on"), QStringLiteral("-type"),
                              QStringLiteral("TrueColorAlpha")},
                QStringLiteral("BMP")),
         "convert"},
        // Transparency over the box's background, from an alpha mask.
        {"32-bit-fields-holes.bmp",
         magick(QStringLiteral("holes.png"), {QStringLiteral("-type"), QStringLiteral("TrueColorAlpha")},
                QStringLiteral("BMP")),
         "convert"},
        {"32-bit-fields-translucent.bmp",
         magick(QStringLiteral("translucent.png"), {QStringLiteral("-type"), QStringLiteral("TrueColorAlpha")},
                QStringLiteral("BMP")),
         "convert", "", 1},
        // ImageMagick 6 widens a field of 4 bits by shifting it (15 to
        // 240, alpha too), where bmpsuite's reference renderings scale it
        // (15 to 255), as this program does: the colours here are
        // multiples of 17, so the same picture at 8 bits is the reference.
        {"16-bit-fields-4444-holes.bmp", {.bytes = bmpBytes(withHoles(colours216), rgba4444)}, "convert",
         "32-bit-fields-holes.bmp"},
    };
    QList<Variant> all(std::begin(variants), std::end(variants));

    // JPEGs shown upright by their EXIF orientation, against ImageMagick's
    // -auto-orient: every orientation, of a baseline file (whose rows above
    // a corner at the bottom are skipped) and of a progressive one (whose
    // scans stop below a corner at the top).
    static QList<QByteArray> orientedNames;
    orientedNames.clear();
    // The orientation is a SHORT; some writers store it as a LONG or SLONG.
    const std::pair<ExifType, QString> types[] = {
        {ExifType::Short, QString()}, {ExifType::Long, QStringLiteral("-long")},
        {ExifType::SignedLong, QStringLiteral("-slong")}};
    for (const char *source : {"baseline-420.jpg", "progressive-420.jpg"}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            for (const bool bigEndian : {false, true}) {
                for (const auto &[type, typeName] : types) {
                    // One Motorola-order block and one of each wider type is enough.
                    if ((bigEndian || type != ExifType::Short) && orientation != 6)
                        continue;
                    orientedNames.append(QStringLiteral("oriented-%1%2%3-%4")
                                             .arg(orientation)
                                             .arg(typeName, bigEndian ? QStringLiteral("-mm") : QString())
                                             .arg(QLatin1String(source))
                                             .toLatin1());
                    const Making making{.from = QLatin1String(source),
                                        .change = [orientation, bigEndian, type](QByteArray jpeg) {
                                            return withExif(jpeg, exifOrientation(orientation, bigEndian, type));
                                        }};
                    all.append({orientedNames.last().constData(), making, "convert", "", 0, orientation >= 5});
                }
            }
        }
    }
    // An orientation block that makes no sense is orientation 1, not damage.
    orientedNames.append("exif-orientation-9.jpg");
    all.append({orientedNames.last().constData(),
                {.from = QStringLiteral("baseline-420.jpg"),
                 .change = [](QByteArray jpeg) { return withExif(jpeg, exifOrientation(9)); }},
                "djpeg"});
    orientedNames.append("exif-directory-past-the-end.jpg");
    all.append({orientedNames.last().constData(),
                {.from = QStringLiteral("progressive-420.jpg"),
                 .change = [](QByteArray jpeg) {
                     QByteArray tiff = exifOrientation(6);
                     tiff[4] = char(0xF0); // the directory's offset, far past the block
                     return withExif(jpeg, tiff);
                 }},
                "djpeg"});

    for (const Variant &variant : all) {
        const QString name = QLatin1String(variant.name);
        m_makings.insert(name, variant.making);
        QList<QSize> regions{PreviewRegion, ScreenRegion};
        // A JPEG is decoded down to a row of MCUs below the visible rows:
        // at a height of whole rows of MCUs, the last visible row's chroma
        // comes from the row below.
        if (name.endsWith(QLatin1String(".jpg")))
            regions.append(WholeMcuRowsRegion);
        for (const QSize region : regions) {
            QTest::addRow("%s %dx%d", variant.name, region.width(), region.height())
                << name << QString::fromLatin1(variant.referenceTool) << QString::fromLatin1(variant.referenceOf)
                << variant.tolerance << region << (variant.transposed ? PictureSize.transposed() : PictureSize);
        }
    }
}

void PixelsTest::matchesOtherDecoder()
{
    QFETCH(QString, name);
    QFETCH(QString, referenceTool);
    QFETCH(QString, referenceOf);
    QFETCH(int, tolerance);
    QFETCH(QSize, region);
    QFETCH(QSize, size);

    const Making &making = m_makings[name];
    const QString madeBy = making.from.isEmpty() ? making.command.value(0) : m_makings[making.from].command.value(0);
    for (const QString &tool : {madeBy, referenceTool}) {
        if (!tool.isEmpty() && findTool(tool).isEmpty()) {
            const QByteArray missing =
                QStringLiteral("%1 is not installed (package %2)").arg(tool, packageOf(tool)).toLocal8Bit();
            // Where the tests' tools are installed, a missing one is a fault
            // of the machine's setup, not a comparison to leave out.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL(missing.constData());
            QSKIP(missing.constData());
        }
    }
    const QString file = make(name, making);
    QVERIFY2(!file.isEmpty(), qPrintable(QStringLiteral("could not make ") + name));

    // What the picture box shows.
    Picture picture;
    const int error = errorOf([&] { picture = pictureFromFile(file, region); });
    QVERIFY2(error == 0, qPrintable(QStringLiteral("%1 does not load: error %2").arg(name).arg(error)));
    QCOMPARE(picture.size(), size);
    const QSize visible = region.boundedTo(size);
    QCOMPARE(picture.visiblePart().size(), visible);
    const QImage shown = shownInBox(picture, region);
    QCOMPARE(shown.size(), region);

    const QString referenceFile = referenceOf.isEmpty() ? file : make(referenceOf, m_makings[referenceOf]);
    QVERIFY(!referenceFile.isEmpty());
    const QImage whole = reference(referenceFile, referenceTool, boxBackground());
    QCOMPARE(whole.size(), size);
    const Difference d = compare(shown.copy(QRect(QPoint(), visible)), whole.copy(QRect(QPoint(), visible)));
    QVERIFY2(d.worst <= tolerance,
             qPrintable(QStringLiteral("off by %1 at %2,%3").arg(d.worst).arg(d.at.x()).arg(d.at.y())));
}

QTEST_MAIN(PixelsTest)
#include "tst_pixels.moc"
