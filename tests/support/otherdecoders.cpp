// SPDX-License-Identifier: GPL-3.0-or-later
#include "otherdecoders.h"

#include "platform/controls/controls.h"
#include "platform/runtime/formwidget.h"

#include <QStandardPaths>

#include <algorithm>

namespace lumenaro::test {

QString findTool(const QString &name)
{
    // For "convert", /usr/bin is searched first, then "magick" on the PATH, and only then any
    // "convert" on the PATH. Other names go straight to the PATH search, and the result is empty
    // when nothing is found.
    if (name == QLatin1String("convert")) {
        const QString system = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin")});
        if (!system.isEmpty())
            return system;
        const QString magick = QStandardPaths::findExecutable(QStringLiteral("magick"));
        if (!magick.isEmpty())
            return magick;
    }
    return QStandardPaths::findExecutable(name);
}

Difference compare(const QImage &actual, const QImage &expected)
{
    Difference d;
    // Only actual's size is walked, and expected's rows are read at the same positions, so
    // expected must be at least as large and both must hold 32-bit pixels. Alpha is not compared.
    // Only a strictly larger difference replaces the worst, so ties keep the first in row order,
    // and identical pictures give 0 at a null point.
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int diff = std::max({qAbs(qRed(a[x]) - qRed(e[x])), qAbs(qGreen(a[x]) - qGreen(e[x])),
                                       qAbs(qBlue(a[x]) - qBlue(e[x]))});
            if (diff > d.worst)
                d = {diff, QPoint(x, y)};
        }
    }
    return d;
}

QImage shownInBox(const Picture &picture, QSize region)
{
    FormWidget form(Qt::Window, region);
    PictureBox box(&form);
    box.resize(region);
    setPicture(&box, picture);
    // Converting the grab to RGB32 gives the 32-bit pixels that compare() reads.
    return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor boxBackground()
{
    // A 1x1 form is enough here, because only the box's palette is read.
    FormWidget form(Qt::Window, QSize(1, 1));
    PictureBox box(&form);
    return box.palette().color(box.backgroundRole());
}

} // namespace lumenaro::test
