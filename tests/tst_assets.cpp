// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in artwork: application icon, pointers, startup picture and the
// help page, checked pixel by pixel where the drawing has hard rules.

#include "app/form3.h"
#include "platform/runtime/assets.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QHash>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace lumenaro;

// Lets PointerShape serve as a column type in the data tables below.
Q_DECLARE_METATYPE(lumenaro::PointerShape)

namespace {

constexpr QRgb Black = 0xff000000;
constexpr QRgb White = 0xffffffff;
constexpr QRgb Navy = 0xff000080;
constexpr QRgb Yellow = 0xffffff00;
constexpr QRgb Red = 0xffff0000;
constexpr QRgb Olive = 0xff808000;

// The 16 colours of the classic VGA / Windows palette.
const QSet<QRgb> &vgaPalette()
{
    static const QSet<QRgb> palette = {
        0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
        0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
    };
    return palette;
}

// Only alpha 0 counts as transparent and only 255 as opaque; anything between is neither, and
// partialAlpha rejects such pixels.
bool transparent(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

bool opaque(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 255;
}

// Colours of the fully opaque pixels (the pictures have no partial alpha).
QSet<QRgb> opaqueColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (opaque(image, x, y))
                colours.insert(image.pixel(x, y));
    return colours;
}

// Scans row by row and stops at the first pixel that breaks the rule, giving its position through
// where when asked. An empty image passes.
bool everyPixel(const QImage &image, const std::function<bool(int, int, QRgb)> &rule, QPoint *where = nullptr)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!rule(x, y, image.pixel(x, y))) {
                if (where)
                    *where = QPoint(x, y);
                return false;
            }
        }
    }
    return true;
}

bool anyPixel(const QImage &image, const std::function<bool(int, int, QRgb)> &rule)
{
    // Some pixel meets the rule exactly when not every pixel fails it, so an empty image gives
    // false.
    return !everyPixel(image, [&](int x, int y, QRgb c) { return !rule(x, y, c); });
}

QString describe(QPoint p)
{
    return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
}

bool partialAlpha(const QImage &image)
{
    return anyPixel(image, [](int, int, QRgb c) { return qAlpha(c) != 0 && qAlpha(c) != 255; });
}

QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The numbers of an XPM header: width height colours chars [hotx hoty].
QList<int> xpmHeader(const QString &resource)
{
    // The first double-quoted string of an XPM file is its values line, split here on spaces. A
    // pointer's line has six numbers with the hot spot last. The list is empty when the file
    // cannot be read or has no closing quote.
    const QByteArray text = resourceBytes(resource);
    const int open = text.indexOf('"');
    const int close = text.indexOf('"', open + 1);
    QList<int> numbers;
    if (open < 0 || close < 0)
        return numbers;
    for (const QByteArray &word : text.mid(open + 1, close - open - 1).split(' '))
        if (!word.isEmpty())
            numbers.append(word.toInt());
    return numbers;
}

// Colours met walking from `from` one pixel at a time in direction `step`,
// with repeats squeezed out; transparent pixels count as 0.
QList<QRgb> colourRuns(const QImage &image, QPoint from, QPoint step, int length)
{
    QList<QRgb> runs;
    QPoint p = from;
    for (int i = 0; i < length; ++i, p += step) {
        // Transparent pixels become 0 whatever their colour bits, so see-through stretches compare
        // equal however they are stored.
        const QRgb c = transparent(image, p.x(), p.y()) ? 0 : image.pixel(p);
        // Repeats are squeezed out, so Black, Black, White, Black gives Black, White, Black.
        if (runs.isEmpty() || runs.last() != c)
            runs.append(c);
    }
    return runs;
}

// Opaque pixels reachable from `start` through their four neighbours.
QSet<QPoint> opaqueRegion(const QImage &image, QPoint start)
{
    QSet<QPoint> seen;
    // Depth first with a list as the stack. Points out of bounds, already seen or not opaque are
    // dropped when taken rather than when pushed, so one point may be pushed several times.
    QList<QPoint> todo{start};
    while (!todo.isEmpty()) {
        const QPoint p = todo.takeLast();
        if (!image.rect().contains(p) || seen.contains(p) || !opaque(image, p.x(), p.y()))
            continue;
        seen.insert(p);
        todo.append({p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    return seen;
}

bool strongRed(QRgb c)
{
    // A loose test, because the startup picture is a JPEG and its reds are not exact values.
    return qRed(c) > 170 && qGreen(c) < 70 && qBlue(c) < 70;
}

int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &rule)
{
    int count = 0;
    // Both edges of the area count, since QRect's right and bottom are inclusive.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += rule(image.pixel(x, y)) ? 1 : 0;
    return count;
}

int meanGrey(const QImage &image, int y, int fromX, int toX)
{
    int sum = 0;
    for (int x = fromX; x <= toX; ++x)
        sum += qGray(image.pixel(x, y));
    // An integer mean over both ends included: 0 to 5 averages six pixels.
    return sum / (toX - fromX + 1);
}

} // namespace

class TestAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applicationIcon_data();
    void applicationIcon();
    void pointers_data();
    void pointers();
    void helpPointer();
    void zoomPointersColours_data();
    void zoomPointersColours();
    void zoomInPointer();
    void zoomOutIsZoomInWithoutVerticalStroke();
    void handPointer();
    void startupPictureDrawing();
    void startupPictureIsBaselineJpeg();
    void helpPage();
};

// --- Application icon --------------------------------------------------------

void TestAssets::applicationIcon_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QPoint>("screenCentre");
    QTest::addColumn<QPoint>("screenEdge");
    QTest::addColumn<int>("frameBottom");

    QTest::newRow("32x32") << 32 << QPoint(15, 11) << QPoint(6, 5) << 22;
    QTest::newRow("16x16") << 16 << QPoint(7, 6) << QPoint(4, 4) << 11;
}

void TestAssets::applicationIcon()
{
    QFETCH(int, size);
    QFETCH(QPoint, screenCentre);
    QFETCH(QPoint, screenEdge);
    QFETCH(int, frameBottom);

    const QIcon icon = lumenaro::applicationIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    // Converted so that pixel() gives ARGB with its alpha whatever format the pixmap holds.
    const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(!partialAlpha(image));

    const QSet<QRgb> colours = opaqueColours(image);
    // On failure the message gives how many colours were found.
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    QPoint where;
    QVERIFY2(everyPixel(image, [](int, int, QRgb c) { return qAlpha(c) == 0 || vgaPalette().contains(c); }, &where),
             qPrintable(QStringLiteral("colour outside the VGA palette at ") + describe(where)));

    // Yellow studs on the monitor's frame, an olive stand below it.
    QVERIFY(anyPixel(image, [&](int, int y, QRgb c) { return c == Yellow && y < frameBottom; }));
    QVERIFY(anyPixel(image, [](int, int, QRgb c) { return c == Olive; }));
    // Olive appears only below the frame's bottom row, where the stand is.
    QVERIFY(everyPixel(image, [&](int, int y, QRgb c) { return c != Olive || y > frameBottom; }));
    // Grey screen, lighter towards the middle.
    QCOMPARE(image.pixel(screenEdge), 0xff808080u);
    // A brighter grey at the centre point than at the edge point of the screen.
    QVERIFY(qGray(image.pixel(screenCentre)) > qGray(image.pixel(screenEdge)));
    // A light grey frame.
    QVERIFY(colours.contains(0xffc0c0c0));
}

// --- Pointers ---------------------------------------------------------------

void TestAssets::pointers_data()
{
    QTest::addColumn<PointerShape>("shape");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::addColumn<QCursor (*)()>("named");
    QTest::addColumn<QString>("resource");

    // Each row gives a shape, its hot spot, the function that returns the same pointer by name,
    // and its XPM resource.
    QTest::newRow("hand") << PointerShape::Hand << QPoint(12, 1) << &lumenaro::handPointer << ":/pointers/hand.xpm";
    QTest::newRow("help") << PointerShape::Help << QPoint(0, 0) << &lumenaro::helpPointer << ":/pointers/help.xpm";
    QTest::newRow("zoom in") << PointerShape::ZoomIn << QPoint(9, 8) << &lumenaro::zoomInPointer
                             << ":/pointers/zoomin.xpm";
    QTest::newRow("zoom out") << PointerShape::ZoomOut << QPoint(9, 8) << &lumenaro::zoomOutPointer
                              << ":/pointers/zoomout.xpm";
}

void TestAssets::pointers()
{
    QFETCH(PointerShape, shape);
    QFETCH(QPoint, hotSpot);
    using NamedPointer = QCursor (*)();
    QFETCH(NamedPointer, named);
    QFETCH(QString, resource);

    const QImage image = pointerImage(shape);
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QVERIFY(!partialAlpha(image));
    QVERIFY(opaqueColours(image).size() <= 16);
    QVERIFY(everyPixel(image, [](int, int, QRgb c) { return qAlpha(c) == 0 || vgaPalette().contains(c); }));
    QCOMPARE(pointerHotSpot(shape), hotSpot);

    // The XPM file carries the same hot spot in its header.
    const QList<int> header = xpmHeader(resource);
    // An XPM header with a hot spot has six numbers; entries 4 and 5 are the hot spot's x and y.
    QCOMPARE(header.size(), 6);
    QCOMPARE(QPoint(header.at(4), header.at(5)), hotSpot);

    const QCursor cursor = named();
    QCOMPARE(cursor.hotSpot(), hotSpot);
    // The named pointer's picture must match pointerImage pixel for pixel.
    QCOMPARE(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32), image);
    QCOMPARE(pointer(shape).hotSpot(), hotSpot);
    // An equal cache key means pointer(shape) and the named function hand out the same pixmap
    // rather than two copies.
    QCOMPARE(pointer(shape).pixmap().cacheKey(), cursor.pixmap().cacheKey());
}

void TestAssets::helpPointer()
{
    const QImage image = pointerImage(PointerShape::Help);
    // Boxes built from two corner points include both corners, so the arrow's box spans columns 2
    // to 14 and rows 2 to 24.
    const QRect arrowBox(QPoint(2, 2), QPoint(14, 24));
    const QRect questionBox(QPoint(10, 5), QPoint(25, 29));
    const QRect dot(QPoint(15, 25), QPoint(20, 29));
    QPoint where;

    QVERIFY(transparent(image, 0, 0));
    QCOMPARE(image.pixel(2, 2), Black);   // the arrow's tip
    QCOMPARE(image.pixel(3, 4), Navy);    // just inside it
    // Only four colours may be opaque: black, navy, yellow and nothing else.
    QVERIFY2(everyPixel(image, [](int, int, QRgb c) {
                 return qAlpha(c) == 0 || c == Black || c == Navy || c == Yellow;
             }, &where),
             qPrintable(describe(where)));
    QVERIFY2(everyPixel(image, [&](int x, int y, QRgb c) {
                 return qAlpha(c) == 0 || arrowBox.contains(x, y) || questionBox.contains(x, y);
             }, &where),
             qPrintable(QStringLiteral("opaque outside both boxes at ") + describe(where)));
    QVERIFY(anyPixel(image, [](int, int, QRgb c) { return c == Navy; }));
    QVERIFY2(everyPixel(image, [&](int x, int y, QRgb c) { return c != Navy || arrowBox.contains(x, y); }, &where),
             qPrintable(QStringLiteral("navy outside the arrow's box at ") + describe(where)));
    QVERIFY2(everyPixel(image, [&](int x, int y, QRgb c) { return c != Yellow || questionBox.contains(x, y); }, &where),
             qPrintable(QStringLiteral("yellow outside the question mark's box at ") + describe(where)));
    // The tip is the top-left-most pixel: nothing above row 2 or left of column 2.
    QVERIFY(everyPixel(image, [](int x, int y, QRgb c) { return qAlpha(c) == 0 || (x >= 2 && y >= 2); }));

    // The dot is a solid yellow block of columns 15 to 20 and rows 25 to 29, six by five pixels.
    for (int y = dot.top(); y <= dot.bottom(); ++y)
        for (int x = dot.left(); x <= dot.right(); ++x)
            QVERIFY2(image.pixel(x, y) == Yellow, qPrintable(describe(QPoint(x, y))));
    // The dot stands apart from the hook of the question mark.
    for (int x = dot.left(); x <= dot.right(); ++x)
        QVERIFY(image.pixel(x, dot.top() - 2) != Yellow);
    // The hook: yellow in the upper part of its box, on both sides.
    QVERIFY(anyPixel(image, [](int x, int y, QRgb c) { return c == Yellow && y <= 9 && x <= 15; }));
    // The two checks test opposite sides of the hook: its upper left, and its right side a little
    // lower.
    QVERIFY(anyPixel(image, [](int x, int y, QRgb c) { return c == Yellow && y <= 12 && x >= 22; }));
}

void TestAssets::zoomPointersColours_data()
{
    QTest::addColumn<PointerShape>("shape");
    QTest::newRow("zoom in") << PointerShape::ZoomIn;
    QTest::newRow("zoom out") << PointerShape::ZoomOut;
}

void TestAssets::zoomPointersColours()
{
    QFETCH(PointerShape, shape);
    const QImage image = pointerImage(shape);
    QPoint where;
    QVERIFY2(everyPixel(image, [](int, int, QRgb c) { return qAlpha(c) == 0 || c == Black || c == White; }, &where),
             qPrintable(describe(where)));
}

void TestAssets::zoomInPointer()
{
    const QImage image = pointerImage(PointerShape::ZoomIn);
    const QRect lensBox(QPoint(2, 2), QPoint(17, 15));
    // Rows 8 and 9 from column 7 to 12, plus columns 9 and 10 from row 6 to 11: 12 + 12 pixels
    // less the 4 they share, 20 in all.
    auto inPlus = [](int x, int y) {
        return ((y == 8 || y == 9) && x >= 7 && x <= 12) || ((x == 9 || x == 10) && y >= 6 && y <= 11);
    };
    QPoint where;

    // The plus: a 6x2 bar and a 2x6 bar, black, with nothing black around it
    // inside the lens.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (inPlus(x, y))
                QVERIFY2(image.pixel(x, y) == Black, qPrintable(describe(QPoint(x, y))));
    // The hot spot (9, 8) lies where the plus's bars cross.
    const QPoint centre(9, 8);
    for (int y = 5; y <= 12; ++y) {
        for (int x = 6; x <= 13; ++x) {
            // Distances are measured from (9.5, 8.5), the middle of the 2x2 crossing, so the
            // circle sits evenly around the plus. Every pixel within 3.5 of it that is not part of
            // the plus must be see-through.
            const double dx = x - 9.5;
            const double dy = y - 8.5;
            if (!inPlus(x, y) && dx * dx + dy * dy <= 3.5 * 3.5)
                QVERIFY2(transparent(image, x, y), qPrintable(describe(QPoint(x, y))));
        }
    }
    QVERIFY(image.pixel(centre) == Black);

    // The lens reaches each side of its box and no further, except for the
    // handle going off to the lower right.
    QVERIFY(opaque(image, 2, 8));
    // One pixel on each side of the lens box, taken on the row or column through the plus.
    QVERIFY(opaque(image, 17, 8));
    QVERIFY(opaque(image, 9, 2));
    QVERIFY(opaque(image, 9, 15));
    QVERIFY(everyPixel(image, [](int x, int y, QRgb c) { return qAlpha(c) == 0 || (x >= 2 && y >= 2); }));
    // The corner region x >= 14, y >= 12 leaves room for the handle outside the lens box.
    QVERIFY2(everyPixel(image, [&](int x, int y, QRgb c) {
                 return qAlpha(c) == 0 || lensBox.contains(x, y) || (x >= 14 && y >= 12);
             }, &where),
             qPrintable(describe(where)));
    // White belongs only to the lens ring, never to the handle.
    QVERIFY2(everyPixel(image, [&](int x, int y, QRgb c) { return c != White || lensBox.contains(x, y); }, &where),
             qPrintable(describe(where)));

    // From each side towards the middle: black outline, white ring, black
    // outline, see-through centre, then the plus.
    const QList<QRgb> ring{Black, White, Black, 0, Black};
    // The lengths end just inside the plus: six steps from column 2 reach column 7, five from row
    // 2 reach row 6. A shorter run list stays short after mid and fails the comparison.
    QCOMPARE(colourRuns(image, QPoint(2, 8), QPoint(1, 0), 6).mid(0, 5), ring);
    QCOMPARE(colourRuns(image, QPoint(17, 8), QPoint(-1, 0), 6).mid(0, 5), ring);
    QCOMPARE(colourRuns(image, QPoint(9, 2), QPoint(0, 1), 5).mid(0, 5), ring);
    QCOMPARE(colourRuns(image, QPoint(9, 15), QPoint(0, -1), 5).mid(0, 5), ring);

    // The handle: black, ending at column 20, row 18, about 4 pixels thick
    // and joined to the lens.
    QCOMPARE(image.pixel(20, 18), Black);
    // The handle's end is the lowest and rightmost opaque pixel.
    QVERIFY(everyPixel(image, [](int x, int y, QRgb c) { return qAlpha(c) == 0 || (x <= 20 && y <= 18); }));
    // Outside the lens box every opaque pixel is black, so the handle has no white.
    QVERIFY(everyPixel(image, [&](int x, int y, QRgb c) {
        return lensBox.contains(x, y) || qAlpha(c) == 0 || c == Black;
    }));
    // Rows 16 and 17 lie below the lens box, so their opaque pixels are the handle's; 3 to 6 per
    // row is its thickness.
    for (int y : {16, 17}) {
        int run = 0;
        for (int x = 0; x < 32; ++x)
            run += opaque(image, x, y) ? 1 : 0;
        QVERIFY2(run >= 3 && run <= 6, qPrintable(QStringLiteral("row %1: %2").arg(y).arg(run)));
    }
    // A fill of four-neighbour opaque pixels from the handle's end reaches the lens's left side,
    // so the two are one shape.
    QVERIFY(opaqueRegion(image, QPoint(20, 18)).contains(QPoint(2, 8)));
}

void TestAssets::zoomOutIsZoomInWithoutVerticalStroke()
{
    const QImage in = pointerImage(PointerShape::ZoomIn);
    const QImage out = pointerImage(PointerShape::ZoomOut);
    QCOMPARE(out.size(), in.size());
    int differences = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The stroke is the plus's vertical bar without the crossing rows 8 and 9: columns 9
            // and 10 by rows 6, 7, 10 and 11.
            const bool stroke = (x == 9 || x == 10) && (y == 6 || y == 7 || y == 10 || y == 11);
            if (stroke) {
                QCOMPARE(in.pixel(x, y), Black);
                QVERIFY2(transparent(out, x, y), qPrintable(describe(QPoint(x, y))));
                ++differences;
            } else {
                QVERIFY2(in.pixel(x, y) == out.pixel(x, y), qPrintable(describe(QPoint(x, y))));
            }
        }
    }
    // Two columns times four rows gives 8; every other pixel matched exactly.
    QCOMPARE(differences, 8);
}

void TestAssets::handPointer()
{
    const QImage image = pointerImage(PointerShape::Hand);
    QPoint where;

    // The hot spot (12, 1) sits on the fingertip.
    QVERIFY(opaque(image, 12, 1));
    // The fingertip is the top of the picture.
    QVERIFY(everyPixel(image, [](int, int y, QRgb c) { return qAlpha(c) == 0 || y >= 1; }));
    // Only the raised finger, a few pixels wide, reaches above row 8.
    QVERIFY2(everyPixel(image, [](int x, int y, QRgb c) { return qAlpha(c) == 0 || y >= 8 || (x >= 10 && x <= 15); },
                        &where),
             qPrintable(describe(where)));
    // A red hand, outlined and shaded in black, grey and silver.
    const QSet<QRgb> colours = opaqueColours(image);
    // Navy is allowed but not required here; the check at the end requires it.
    const QSet<QRgb> allowed{Black, 0xff808080, 0xffc0c0c0, Red, Navy};
    QVERIFY(colours.contains(Red));
    QVERIFY(colours.contains(Black));
    QVERIFY(colours.contains(0xff808080));
    QVERIFY(colours.contains(0xffc0c0c0));
    // QSet::contains with a set tests for a subset: every colour found must be allowed.
    QVERIFY(allowed.contains(colours));
    QHash<QRgb, int> counts;
    // The rule always holds, so this only fills counts; transparent pixels are counted too, under
    // their own values.
    everyPixel(image, [&](int, int, QRgb c) { ++counts[c]; return true; });
    for (QRgb shade : {0xff808080u, 0xffc0c0c0u})
        QVERIFY(counts.value(Red) > counts.value(shade));
    // The navy and black cuff, rows 24 to 29, and nothing below it.
    QVERIFY2(everyPixel(image, [](int, int y, QRgb c) { return c != Navy || (y >= 24 && y <= 29); }, &where),
             qPrintable(describe(where)));
    QVERIFY(everyPixel(image, [](int, int y, QRgb c) { return qAlpha(c) == 0 || y <= 29; }));
    // Every cuff row has some black and no red.
    for (int y = 24; y <= 29; ++y) {
        QVERIFY(everyPixel(image, [&](int, int row, QRgb c) { return row != y || c != Red; }));
        QVERIFY(anyPixel(image, [&](int, int row, QRgb c) { return row == y && c == Black; }));
    }
    QVERIFY(anyPixel(image, [](int, int, QRgb c) { return c == Navy; }));
}

// --- Startup picture ---------------------------------------------------------

void TestAssets::startupPictureDrawing()
{
    // RGB32 drops alpha, so the colour tests below see only red, green and blue.
    const QImage picture = startupPicture().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(384, 101));

    // Big red letters for "Lumenaro", smaller ones for "2.0" after it.
    const int nameRed = countPixels(picture, QRect(QPoint(10, 10), QPoint(308, 90)), strongRed);
    // The name's box and the version's box meet between columns 308 and 312; the name must have
    // more than three times the version's red.
    const int versionRed = countPixels(picture, QRect(QPoint(312, 10), QPoint(375, 90)), strongRed);
    QVERIFY2(nameRed > 3000, qPrintable(QString::number(nameRed)));
    QVERIFY2(versionRed > 300, qPrintable(QString::number(versionRed)));
    QVERIFY(nameRed > 3 * versionRed);
    // Raised: a dark red side and a lighter rim around the red faces.
    QVERIFY(countPixels(picture, picture.rect(), [](QRgb c) {
        return qRed(c) >= 0x40 && qRed(c) <= 0x90 && qGreen(c) < 40 && qBlue(c) < 40;
    }) > 200);
    // A pinkish light red, for the rims around the red faces.
    QVERIFY(countPixels(picture, picture.rect(), [](QRgb c) {
        return qRed(c) > 230 && qGreen(c) > 120 && qGreen(c) < 200 && qBlue(c) > 100 && qBlue(c) < 200;
    }) > 20);

    // The grey band, away from the letters: dark at the top and bottom edges,
    // light in the middle, changing steadily in between.
    const int top = meanGrey(picture, 0, 0, 5);
    // Columns 0 to 5 lie left of both letter boxes. Rows 0, 50 and 100 are the top, middle and
    // bottom of the 101 rows.
    const int middle = meanGrey(picture, 50, 0, 5);
    const int bottom = meanGrey(picture, 100, 0, 5);
    QVERIFY2(middle > 200 && top < 100 && bottom < 100,
             qPrintable(QStringLiteral("%1 %2 %3").arg(top).arg(middle).arg(bottom)));
    // Rows 25 and 75 fall strictly between the edge and the middle values, so the band changes
    // between them instead of jumping.
    QVERIFY(meanGrey(picture, 25, 0, 5) > top && meanGrey(picture, 25, 0, 5) < middle);
    QVERIFY(meanGrey(picture, 75, 0, 5) > bottom && meanGrey(picture, 75, 0, 5) < middle);
    // Grey means red, green and blue within 12 of each other, tested at the left, middle and right
    // of the top row.
    for (int x : {0, 191, 383}) {
        const QRgb c = picture.pixel(x, 0);
        QVERIFY(qAbs(qRed(c) - qGreen(c)) < 12 && qAbs(qGreen(c) - qBlue(c)) < 12);
    }
}

void TestAssets::startupPictureIsBaselineJpeg()
{
    const QByteArray jpeg = resourceBytes(QString::fromLatin1(StartupPictureResource));
    // A JPEG file starts with the start-of-image marker FF D8.
    QVERIFY(jpeg.startsWith("\xff\xd8"));
    auto byte = [&](qsizetype i) { return static_cast<uchar>(jpeg.at(i)); };
    auto word = [&](qsizetype i) { return (byte(i) << 8) | byte(i + 1); };

    // Walk the segments up to the first scan.
    QList<int> frameMarkers;
    qsizetype frame = -1;
    // The walk starts after the start marker. Each segment is FF, a marker byte and a big-endian
    // length that counts itself but not the marker, so the next segment begins at i + 2 + length.
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        QCOMPARE(byte(i), uchar(0xff));
        const int marker = byte(i + 1);
        if (marker == 0xda)
            break;
        // In the JPEG standard, C0 to CF are frame headers except C4, C8 and CC, which hold other
        // data.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            frameMarkers.append(marker);
            frame = i;
        }
        i += 2 + word(i + 2);
    }
    QCOMPARE(frameMarkers, QList<int>{0xc0});   // one baseline frame, not progressive
    // The frame header has the length (2 bytes), precision (1), height (2), width (2) and
    // component count (1) after the marker, then 3 bytes per component. For three components that
    // is 10 + 9 bytes from the marker.
    QVERIFY(frame + 10 + 9 <= jpeg.size());
    QCOMPARE(byte(frame + 4), uchar(8));        // precision
    QCOMPARE(word(frame + 5), 101);             // height
    QCOMPARE(word(frame + 7), 384);             // width
    QCOMPARE(byte(frame + 9), uchar(3));        // components: Y, Cb, Cr
    // The component ids must be 1, 2 and 3 in that order.
    for (int c = 0; c < 3; ++c)
        QCOMPARE(byte(frame + 10 + 3 * c), uchar(c + 1));
}

// --- Help page ----------------------------------------------------------------

void TestAssets::helpPage()
{
    const QString path = helpPagePath();
    QVERIFY(QFileInfo(path).isAbsolute());
    // cleanPath leaves the path unchanged only when it has no ".", ".." or doubled slashes.
    QCOMPARE(QDir::cleanPath(path), path);
    QVERIFY(path.endsWith(QStringLiteral("/share/lumenaro/ayuda/ayuda.html")));
    // The build puts a copy where a program in the build folder finds it.
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A stateful decoder, so hasError afterwards tells whether any byte was not valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString page = utf8(bytes);
    QVERIFY(!utf8.hasError());
    QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(page.contains(QStringLiteral("<html lang=\"es\">")));

    // What a reader needs to find: every button and control by its name.
    const QStringList phrases{
        QStringLiteral("Inicial Secion"), QStringLiteral("Acerca de..."), QStringLiteral("Muestra Ayuda"),
        QStringLiteral("Salir de Lumenaro"), QStringLiteral("Unidad"), QStringLiteral("Tipo de Archivo"),
        QStringLiteral("<code>*.jpg</code>"), QStringLiteral("<code>*.*</code>"), QStringLiteral("<code>?</code>"),
        QStringLiteral("<code>;</code>"), QStringLiteral("BMP"), QStringLiteral("GIF"), QStringLiteral("JPG"),
        QStringLiteral("tres últimas letras"), QStringLiteral("pantalla completa"),
        QStringLiteral("<u>B</u>orrar"), QStringLiteral("<u>C</u>erra"),
        QStringLiteral("<kbd>Alt</kbd>+<kbd>B</kbd>"), QStringLiteral("<kbd>Alt</kbd>+<kbd>C</kbd>"),
        QStringLiteral("no se actualiza"), QStringLiteral("dañad"), QStringLiteral("menú principal"),
    };
    // Each phrase is searched for as exact text, markup included.
    for (const QString &phrase : phrases)
        QVERIFY2(page.contains(phrase), qPrintable(phrase));

    // Self-contained: nothing is fetched from elsewhere.
    for (const char *outside : {"http:", "https:", "src=", "<link", "url(", "@import", "<script"})
        QVERIFY2(!page.contains(QLatin1String(outside), Qt::CaseInsensitive), outside);
    // Every link inside the page has its target.
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    // Only in-page links of the form href="#id" are found, and each must have a matching id
    // attribute. At least one must exist so that the check is not empty.
    int links = 0;
    for (const QRegularExpressionMatch &m : link.globalMatch(page)) {
        ++links;
        QVERIFY2(page.contains(QStringLiteral("id=\"%1\"").arg(m.captured(1))), qPrintable(m.captured(1)));
    }
    QVERIFY(links > 0);
}

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
