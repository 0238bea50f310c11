// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lumenaro's built-in artwork (embedded with Qt's resource system from the
// assets/ folder) and the location of the installed help page.
//
// Pointers are 32x32 with these hot spots (also in assets/pointers/hotspots.txt
// and in each XPM header):
//   Hand     12,1  tip of the raised index finger
//   Help      0,0  top-left corner (the arrow's tip is at 2,2)
//   ZoomIn    9,8  centre of the lens
//   ZoomOut   9,8  centre of the lens
//
// Icons and cursors need a QGuiApplication; they are made on first use and
// then reused. The QImage functions work without one.

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QString>

namespace lumenaro {

enum class PointerShape { Hand, Help, ZoomIn, ZoomOut };

// Resource paths of the embedded pictures.
inline constexpr const char *ApplicationIcon32Resource = ":/lumenaro-32.xpm";
inline constexpr const char *ApplicationIcon16Resource = ":/lumenaro-16.xpm";
inline constexpr const char *StartupPictureResource = ":/startup.jpg";

// The program's icon, with its 32x32 and 16x16 pictures.
QIcon applicationIcon();

QCursor handPointer();
QCursor helpPointer();
QCursor zoomInPointer();
QCursor zoomOutPointer();
QCursor pointer(PointerShape shape);

// The pointer's picture (ARGB32, 32x32) and hot spot.
QImage pointerImage(PointerShape shape);
QPoint pointerHotSpot(PointerShape shape);

// Absolute path of the help page ayuda.html:
// <folder of the executable>/../share/lumenaro/ayuda/ayuda.html when it
// exists (installed program), else <folder>/share/lumenaro/ayuda/ayuda.html
// when that exists (program run from its build folder), else the first.
QString helpPagePath();

} // namespace lumenaro
