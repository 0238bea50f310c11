// SPDX-License-Identifier: GPL-3.0-or-later
// Draws Lumenaro's startup picture, assets/startup.jpg: the name "Lumenaro"
// in big red raised letters followed by a smaller "2.0", on a grey band that
// is dark along its top and bottom edges and light in the middle.
//
//   lumenaro-drawstartup <out.jpg>
//
// The finished JPEG is kept in the source tree, so a normal build needs
// neither this program nor its fonts; build the target
// lumenaro_redraw_startup after changing the drawing.

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace {

constexpr int PictureWidth = 384;
constexpr int PictureHeight = 101;
constexpr int Margin = 12;
constexpr int Gap = 10;          // between "Lumenaro" and "2.0"
constexpr int Depth = 4;         // how far the letters stand out

QFont letterFont(qreal pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Nimbus Roman"),
                      QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif")});
    font.setStyleHint(QFont::Serif, QFont::PreferOutline);
    font.setWeight(QFont::Black);
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    return font;
}

// Raised letters: a dark red side stepping down and to the right, a pale
// rim on the top-left edges and the red face on top.
void drawRaised(QPainter &painter, const QPainterPath &letters)
{
    painter.setPen(Qt::NoPen);
    for (int step = Depth; step >= 1; --step) {
        const int shade = 0x50 + (Depth - step) * 0x10;
        painter.setBrush(QColor(shade, 0, 0));
        painter.drawPath(letters.translated(step, step));
    }
    painter.setBrush(QColor(0xff, 0xa0, 0x90));
    painter.drawPath(letters.translated(-1, -1));

    const QRectF box = letters.boundingRect();
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setColorAt(0.0, QColor(0xff, 0x30, 0x20));
    face.setColorAt(0.55, QColor(0xe8, 0x00, 0x00));
    face.setColorAt(1.0, QColor(0xb0, 0x00, 0x00));
    painter.setBrush(face);
    painter.drawPath(letters);
}

QImage drawPicture()
{
    QImage picture(PictureWidth, PictureHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient band(0, 0, 0, PictureHeight);
    band.setColorAt(0.0, QColor(0x40, 0x40, 0x40));
    band.setColorAt(0.5, QColor(0xec, 0xec, 0xec));
    band.setColorAt(1.0, QColor(0x40, 0x40, 0x40));
    painter.fillRect(picture.rect(), band);

    const QString name = QStringLiteral("Lumenaro");
    const QString version = QStringLiteral("2.0");

    // Find the largest size at which both words fit across the band; the
    // version number is set at 60% of the name's size.
    qreal size = 90;
    for (; size > 20; size -= 1) {
        const QFontMetricsF big(letterFont(size));
        const QFontMetricsF small(letterFont(size * 0.6));
        const qreal width = big.horizontalAdvance(name) + Gap + small.horizontalAdvance(version);
        if (width + 2 * Margin + Depth <= PictureWidth && big.capHeight() + Depth <= PictureHeight * 0.62)
            break;
    }

    const QFont bigFont = letterFont(size);
    const QFont smallFont = letterFont(size * 0.6);
    const QFontMetricsF big(bigFont);
    const QFontMetricsF small(smallFont);
    const qreal total = big.horizontalAdvance(name) + Gap + small.horizontalAdvance(version);
    const qreal left = std::round((PictureWidth - Depth - total) / 2);
    // Centre the capitals (with their depth) on the band.
    const qreal baseline = std::round((PictureHeight + big.capHeight() - Depth) / 2);

    QPainterPath nameLetters;
    nameLetters.addText(left, baseline, bigFont, name);
    QPainterPath versionLetters;
    versionLetters.addText(left + big.horizontalAdvance(name) + Gap, baseline, smallFont, version);

    drawRaised(painter, nameLetters);
    drawRaised(painter, versionLetters);
    painter.end();
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        err << "usage: lumenaro-drawstartup <out.jpg>\n";
        return 2;
    }

    QImageWriter writer(args.at(1), "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    if (!writer.write(drawPicture())) {
        err << "lumenaro-drawstartup: " << writer.errorString() << '\n';
        return 1;
    }
    return 0;
}
