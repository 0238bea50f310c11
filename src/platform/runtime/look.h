// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>

namespace lumenaro {

// Twips: 1/1440 inch, 15 to a pixel at 96 dpi. Qt's device-independent
// pixels take care of other screens.
constexpr int twipsPerPixel = 15;

constexpr int twips(int value)
{
    return (value * 2 + twipsPerPixel) / (twipsPerPixel * 2); // rounded
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

inline void placeInTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height));
}

// The faces that windows name are mapped onto installed ones.
void installFontSubstitutions();

// The runtime's default font: "MS Sans Serif", 8 point.
QFont defaultFont();
QFont namedFont(const QString &family, double pointSize, bool bold = false);

// System colours.
QColor activeTitleTextColour();

} // namespace lumenaro
