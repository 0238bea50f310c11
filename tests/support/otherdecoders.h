// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

// What the other decoders make of a picture, and what the picture box shows,
// for the tests that compare the two.
namespace lumenaro::test {

// A tool by name; ImageMagick's own convert before any stand-in of that name.
QString findTool(const QString &name);

// The worst channel difference between two pictures of the same size, and
// where it is.
struct Difference
{
    int worst = 0;
    QPoint at;
};
Difference compare(const QImage &actual, const QImage &expected);

// What a picture box of the region's size shows of the picture: its
// transparency laid over the box's background.
QImage shownInBox(const Picture &picture, QSize region);

// The colour a picture box shows where the picture is transparent.
QColor boxBackground();

} // namespace lumenaro::test
