// SPDX-License-Identifier: GPL-3.0-or-later
// The test pictures other projects wrote (scripts/testpictures gathers them
// from Debian's source packages), loaded at the preview's region and at a
// whole screen's, against ImageMagick, djpeg for JPEG and PIL where it is
// installed. Where those decoders read a picture without a warning and
// agree on its pixels, the picture box must show those pixels: a picture
// that differs, is refused or is called damaged fails by its name. Where
// they disagree or complain, the picture says nothing of the loader and is
// skipped. Without the pictures (no network, no apt-get source) the test is
// skipped, or fails under CI=true.
#include "support/otherdecoders.h"
#include "support/runtimefixture.h"

#include "platform/errors/runtimeerror.h"
#include "platform/pictures/picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QtTest>

#include <bit>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

const QSize PreviewRegion(465, 427);
const QSize ScreenRegion(1920, 1080);

struct TestPicture
{
    QString origin; // package/path in its source
    QString file;
};

// Pictures this program shows otherwise than the other decoders, on
// purpose, and why: the error it gives (0: it shows them, their pixels
// not compared), or the picture of the same package whose rendering its
// pixels must match instead.
struct Deliberate
{
    int error = 0;
    const char *why = nullptr;
    const char *shownAs = nullptr; // a path in the same package
};
const QHash<QString, Deliberate> &deliberateDifferences()
{
    const int invalid = Err::InvalidPicture;
    const int damaged = Err::PictureLoadFailed;
    const QString fuzzedBmp = QStringLiteral("netsurf/netsurf-all-3.10/libnsbmp/test/afl-bmp/");
    const QString qtImages = QStringLiteral("qt6-base/qtbase-everywhere-src-6.4.2/tests/");
    // Runs and literals that go past a row's end are cut at it, as PIL
    // reads them; ImageMagick lets them run on into the next row's bytes.
    const char *pastRowEnd = "run-length data past a row's end, cut there as PIL cuts it";
    // Run-length data that ends before the rows shown are done, without
    // its end code: cut short in the rows shown, which ImageMagick shows
    // as far as they came.
    const char *cutShort = "run-length data that ends in the rows shown";
    static const QHash<QString, Deliberate> table{
        {QStringLiteral("pillow/pillow-9.4.0/Tests/images/bmp/b/badrle.bmp"), {0, pastRowEnd}},
        {QStringLiteral("netsurf/netsurf-all-3.10/libnsbmp/test/bmp/mantis-2446.bmp"), {0, pastRowEnd}},
        {fuzzedBmp + QStringLiteral("id:000259,src:000026,op:flip1,pos:209,+cov.bmp"), {0, pastRowEnd}},
        {fuzzedBmp + QStringLiteral("id:000299,src:000026,op:arith8,pos:22,val:-28.bmp"), {0, pastRowEnd}},
        {fuzzedBmp + QStringLiteral("id:000354,src:000026,op:havoc,rep:4.bmp"), {0, pastRowEnd}},
        {fuzzedBmp + QStringLiteral("id:000726,src:000291,op:arith8,pos:22,val:-29.bmp"), {0, pastRowEnd}},
        {fuzzedBmp + QStringLiteral("id:000230,src:000026,op:flip1,pos:18.bmp"), {damaged, cutShort}},
        {fuzzedBmp + QStringLiteral("id:000312,src:000026,op:arith8,pos:235,val:-28.bmp"), {damaged, cutShort}},
        {fuzzedBmp + QStringLiteral("id:000730,src:000292,op:flip1,pos:22.bmp"), {damaged, cutShort}},
        {fuzzedBmp + QStringLiteral("id:000732,src:000292,op:flip32,pos:22.bmp"), {damaged, cutShort}},
        {fuzzedBmp + QStringLiteral("id:000946,src:000783,op:flip1,pos:60,+cov.bmp"),
         {damaged, "bit-field masks whose bits are not contiguous, outside the 16-bit pixel"}},
        // Its palette would reach into its pixels: only the entries before
        // them are read, where ImageMagick reads on into the pixels.
        {qtImages + QStringLiteral("auto/gui/image/qimagereader/images/tst7.bmp"),
         {0, "a palette that reaches into the pixels"}},
        {qtImages + QStringLiteral("benchmarks/gui/image/qimagereader/images/tst7.bmp"),
         {0, "a palette that reaches into the pixels"}},
        {QStringLiteral("pillow/pillow-9.4.0/Tests/images/bmp/q/pal8os2v2.bmp"),
         {0, "ImageMagick misreads the palette after an OS/2 2.x header; bmpsuite: as g/pal8.bmp",
          "pillow-9.4.0/Tests/images/bmp/g/pal8.bmp"}},
        // Pixels that the runs skip: bmpsuite's renderings allow them
        // transparent (ImageMagick), black, or the first palette colour.
        {QStringLiteral("pillow/pillow-9.4.0/Tests/images/bmp/q/pal4rletrns.bmp"),
         {0, "pixels the runs skip keep the first palette colour",
          "pillow-9.4.0/Tests/images/bmp/html/pal4rletrns-0.png"}},
        {QStringLiteral("pillow/pillow-9.4.0/Tests/images/bmp/q/pal8rletrns.bmp"),
         {0, "pixels the runs skip keep the first palette colour",
          "pillow-9.4.0/Tests/images/bmp/html/pal8rletrns-0.png"}},
        {QStringLiteral("pillow/pillow-9.4.0/Tests/images/bmp/b/badheadersize.bmp"),
         {invalid, "a header size no BMP has: the two letters were no signature"}},
        {QStringLiteral("pillow/pillow-9.4.0/Tests/images/clipboard.dib"),
         {invalid, "a bitmap without the file header that makes it a BMP file"}},
        {QStringLiteral("graphicsmagick/GraphicsMagick-1.3.40/PerlMagick/t/input.dib"),
         {invalid, "a bitmap without the file header that makes it a BMP file"}},
        // Fuzzed files whose first frame holds an LZW code not yet defined
        // in the rows shown: giflib, and ImageMagick's own identify, call
        // them corrupt; its convert guesses.
        {QStringLiteral("netsurf/netsurf-all-3.10/libnsgif/test/ns-afl-gif/"
                        "id:000023,orig:id:001366,src:001321,op:flip4,pos:10.gif"),
         {damaged, "an LZW code not yet defined, in the rows shown"}},
        {QStringLiteral("netsurf/netsurf-all-3.10/libnsgif/test/ns-afl-gif/"
                        "id:000024,orig:id:001424,src:001372,op:flip1,pos:10.gif"),
         {damaged, "an LZW code not yet defined, in the rows shown"}},
        {QStringLiteral("netsurf/netsurf-all-3.10/libnsgif/test/ns-afl-gif/"
                        "id:000027,orig:id:001759,src:001423,op:arith8,pos:15139,val:+5.gif"),
         {damaged, "an LZW code not yet defined, in the rows shown"}},
    };
    return table;
}

// What a tool writes to its standard output as a PPM, or a null image with
// the reason when it fails or warns.
QImage runTool(const QString &tool, const QStringList &arguments, QString &complaint)
{
    QProcess process;
    process.start(findTool(tool), arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        complaint = tool + QStringLiteral(" did not finish");
        return {};
    }
    // Warnings about metadata (an XMP packet that is no XML, a broken
    // colour profile) say nothing of the pixels.
    QByteArray errors;
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        if (!line.contains("warning/xml-tree.c") && !line.contains("CorruptImageProfile"))
            errors += line.trimmed();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !errors.isEmpty()) {
        complaint = QStringLiteral("%1 (exit %2): %3").arg(tool).arg(process.exitCode()).arg(QString::fromLocal8Bit(errors.left(300)));
        return {};
    }
    QImage image = QImage::fromData(process.readAllStandardOutput(), "PPM");
    if (image.isNull())
        complaint = tool + QStringLiteral(" wrote no picture");
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray head(const QString &file, qint64 bytes)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | (at + i < bytes.size() ? uchar(bytes[at + i]) : 0u);
    return v;
}

// What a BMP's header says of its pixels that the references read otherwise.
struct BmpPixels
{
    int narrowest = 8; // the fewest bits of any field of 16- or 32-bit pixels
    int widest = 8;
    bool unusedByte = false; // plain 32-bit pixels, the fourth byte unused
};

BmpPixels bmpPixels(const QByteArray &bmp)
{
    BmpPixels p;
    if (!bmp.startsWith("BM") || bmp.size() < 34)
        return p;
    const quint32 headerSize = le32(bmp, 14);
    const int bits = uchar(bmp[28]) | uchar(bmp[29]) << 8;
    const quint32 compression = le32(bmp, 30);
    if (bits != 16 && bits != 32)
        return p;
    if (compression != 3 && compression != 6) {
        p.narrowest = p.widest = bits == 16 ? 5 : 8;
        p.unusedByte = bits == 32;
        return p;
    }
    const int masks = compression == 6 || headerSize >= 56 ? 4 : 3;
    for (int i = 0; i < masks; ++i) {
        if (const int width = std::popcount(le32(bmp, 54 + 4 * i)); width != 0) {
            p.narrowest = qMin(p.narrowest, width);
            p.widest = qMax(p.widest, width);
        }
    }
    return p;
}

// The picture laid over the background, its first frame, upright by its
// EXIF orientation when `upright`.
QImage magick(const QString &file, const QColor &background, bool upright, QString &complaint,
             const QStringList &options = {})
{
    QStringList arguments{file + QStringLiteral("[0]")};
    if (upright)
        arguments << QStringLiteral("-auto-orient") << QStringLiteral("+repage");
    arguments << options;
    arguments << QStringLiteral("-background") << background.name() << QStringLiteral("-flatten")
              << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("-type")
              << QStringLiteral("TrueColor") << QStringLiteral("PPM:-");
    return runTool(QStringLiteral("convert"), arguments, complaint);
}

const char PilScript[] = R"(import sys
from PIL import Image, ImageOps
im = Image.open(sys.argv[1])
im = ImageOps.exif_transpose(im).convert("RGBA")
back = Image.new("RGBA", im.size, sys.argv[2])
back.alpha_composite(im)
back.convert("RGB").save(sys.stdout.buffer, "PPM")
)";

bool hasTranslucency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0 && qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

bool havePil()
{
    QProcess probe;
    probe.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import PIL")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

class CorpusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matchesOtherDecoders_data();
    void matchesOtherDecoders();

private:
    QList<TestPicture> m_pictures;
    bool m_pil = false;
    QColor m_background;
};

void CorpusTest::initTestCase()
{
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    for (const char *tool : {"convert", "djpeg"}) {
        if (findTool(QLatin1String(tool)).isEmpty()) {
            const QByteArray missing = QByteArray(tool) + " is not installed (scripts/setup installs it)";
            if (ci)
                QFAIL(missing.constData());
            QSKIP(missing.constData());
        }
    }
    QProcess gather;
    gather.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gather.start(QStringLiteral(LUMENARO_SOURCE_DIR "/scripts/testpictures"), {});
    if (!gather.waitForFinished(1200000) || gather.exitStatus() != QProcess::NormalExit || gather.exitCode() != 0) {
        const char *why = "scripts/testpictures could not gather the pictures";
        if (ci)
            QFAIL(why);
        QSKIP(why);
    }
    for (const QByteArray &line : gather.readAllStandardOutput().split('\n')) {
        const QString folder = QString::fromLocal8Bit(line.trimmed());
        if (folder.isEmpty())
            continue;
        QFile origin(folder + QStringLiteral("/origin.tsv"));
        QVERIFY2(origin.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("no origin.tsv in ") + folder));
        for (const QByteArray &record : origin.readAll().split('\n')) {
            const QList<QByteArray> fields = record.split('\t'); // package, version, path, sha-256
            if (fields.size() != 4)
                continue;
            const QString path = QString::fromUtf8(fields[2]);
            if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                continue; // a reference rendering
            m_pictures.append({QString::fromUtf8(fields[0]) + QLatin1Char('/') + path,
                               folder + QStringLiteral("/pictures/") + path});
        }
    }
    QVERIFY2(!m_pictures.isEmpty(), "scripts/testpictures gathered no pictures");
    m_pil = havePil();
    m_background = boxBackground();
}

void CorpusTest::matchesOtherDecoders_data()
{
    QTest::addColumn<QString>("file");
    for (const TestPicture &picture : std::as_const(m_pictures))
        QTest::newRow(qPrintable(picture.origin)) << picture.file;
}

void CorpusTest::matchesOtherDecoders()
{
    QFETCH(QString, file);
    const QString origin = QString::fromUtf8(QTest::currentDataTag());

    // What the other decoders agree the picture is.
    QString complaint;
    const QByteArray start = head(file, 80);
    const bool jpeg = start.startsWith("\xFF\xD8\xFF");
    const Deliberate deliberate = deliberateDifferences().value(origin);
    const QString package = origin.section(QLatin1Char('/'), 0, 0);
    const QString pictures = file.left(file.size() - origin.size() + package.size()) + QLatin1Char('/');
    // bmpsuite's own rendering where its package keeps one, else what the
    // other decoders make of the picture (or of the one it is shown as).
    const QString rendering = file.section(QLatin1Char('/'), 0, -3) + QStringLiteral("/html/")
        + QFileInfo(file).completeBaseName() + QStringLiteral(".png");
    // ImageMagick scales bit fields of other than 8 bits by shifting them
    // (with one round of bit replication for 5 bits), where bmpsuite's
    // reference renderings scale them, rounded, as this program does: the
    // suite's own pictures are held to its renderings, others to a level
    // at 5 bits and more; below, ImageMagick is too far off to say anything.
    const BmpPixels fields = bmpPixels(start);
    const bool suiteRendering = fields.narrowest < 8 && QFileInfo::exists(rendering);
    if (fields.narrowest < 5 && !suiteRendering)
        QSKIP("bit fields narrower than 5 bits, which ImageMagick widens otherwise than the format's reference renderings");
    int tolerance = (fields.narrowest < 8 || fields.widest > 8) && !suiteRendering ? 1 : 0;
    const QString referenceFile = deliberate.shownAs ? pictures + QLatin1String(deliberate.shownAs)
        : suiteRendering                             ? rendering
                                                     : file;
    // The fourth byte of a plain 32-bit pixel is unused, whatever it holds
    // (bmpsuite's rgb32fakealpha.bmp: as rgb32.bmp); ImageMagick takes it
    // for alpha when it is not all zero.
    const QStringList options =
        fields.unusedByte ? QStringList{QStringLiteral("-alpha"), QStringLiteral("off")} : QStringList{};
    const QImage reference = magick(referenceFile, m_background, jpeg, complaint, options);
    if (reference.isNull())
        QSKIP(qPrintable(QStringLiteral("not read whole by the other decoders: ") + complaint));
    if (jpeg) {
        const QImage stored = magick(file, m_background, false, complaint);
        const QImage djpeg = runTool(QStringLiteral("djpeg"), {file}, complaint);
        if (stored.isNull() || djpeg.isNull())
            QSKIP(qPrintable(QStringLiteral("not read whole by the other decoders: ") + complaint));
        if (stored.size() != djpeg.size() || compare(djpeg, stored).worst > 0)
            QSKIP("ImageMagick and djpeg disagree");
    }
    if (m_pil) {
        const QImage pil = [&] {
            QProcess python;
            python.start(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromLatin1(PilScript), file, m_background.name()});
            if (!python.waitForFinished(120000) || python.exitCode() != 0)
                return QImage();
            return QImage::fromData(python.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
        }();
        if (pil.isNull() || pil.size() != reference.size() || compare(pil, reference).worst > 0)
            QSKIP("PIL and ImageMagick disagree");
    }

    for (const QSize region : {PreviewRegion, ScreenRegion}) {
        Picture picture;
        const int error = errorOf([&] { picture = pictureFromFile(file, region); });
        if (deliberate.why && !deliberate.shownAs) {
            QVERIFY2(error == deliberate.error,
                     qPrintable(QStringLiteral("%1: error %2 where %3 was meant (%4)")
                                    .arg(origin).arg(error).arg(deliberate.error).arg(QLatin1String(deliberate.why))));
            continue;
        }
        const char *what = error == Err::PictureLoadFailed ? "offered for deletion as damaged"
            : error == Err::InvalidPicture                 ? "refused"
                                                           : "not loaded";
        QVERIFY2(error == 0, qPrintable(QStringLiteral("%1 is %2 (error %3) at %4x%5, where the other decoders show it")
                                            .arg(origin, QLatin1String(what)).arg(error)
                                            .arg(region.width()).arg(region.height())));
        QVERIFY2(picture.size() == reference.size(),
                 qPrintable(QStringLiteral("%1 is %2x%3 where the other decoders make it %4x%5")
                                .arg(origin).arg(picture.size().width()).arg(picture.size().height())
                                .arg(reference.width()).arg(reference.height())));
        const QSize visible = region.boundedTo(picture.size());
        const QImage shown = shownInBox(picture, region).copy(QRect(QPoint(), visible));
        const Difference d = compare(shown, reference.copy(QRect(QPoint(), visible)));
        // Translucent pixels are premultiplied and laid over the background
        // by Qt, a level apart at most from ImageMagick's own blend.
        if (hasTranslucency(picture.visiblePart()))
            tolerance = qMax(tolerance, 1);
        QVERIFY2(d.worst <= tolerance, qPrintable(QStringLiteral("%1 differs at %2x%3 by %4 at %5,%6")
                                              .arg(origin).arg(region.width()).arg(region.height())
                                              .arg(d.worst).arg(d.at.x()).arg(d.at.y())));
    }
}

QTEST_MAIN(CorpusTest)
#include "corpus.moc"
