// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include <array>

// The drawings are XPM, which is C: they are compiled in and read by Qt's
// own XPM code, with no image plugin to find and load at start (the image
// plugins cost more at start than all of the program's own drawing).
#include "lumenaro-16.xpm"
#include "lumenaro-32.xpm"
#include "pointers/hand.xpm"
#include "pointers/help.xpm"
#include "pointers/zoomin.xpm"
#include "pointers/zoomout.xpm"

namespace lumenaro {

namespace {

struct PointerInfo {
    QPoint hotSpot;
    const char *const *drawing;
};

PointerInfo pointerInfo(PointerShape shape)
{
    switch (shape) {
    case PointerShape::Hand:
        return {QPoint(12, 1), hand_xpm};
    case PointerShape::Help:
        return {QPoint(0, 0), help_xpm};
    case PointerShape::ZoomIn:
        return {QPoint(9, 8), zoomin_xpm};
    case PointerShape::ZoomOut:
        return {QPoint(9, 8), zoomout_xpm};
    }
    Q_UNREACHABLE();
}

constexpr std::size_t PointerCount = 4;

} // namespace

QIcon applicationIcon()
{
    static const QIcon icon = [] {
        QIcon made;
        made.addPixmap(QPixmap::fromImage(QImage(lumenaro_32_xpm)));
        made.addPixmap(QPixmap::fromImage(QImage(lumenaro_16_xpm)));
        return made;
    }();
    return icon;
}

QCursor pointer(PointerShape shape)
{
    // Made on first use of each shape, then the same cursor every time.
    static std::array<QCursor, PointerCount> made;
    static std::array<bool, PointerCount> ready{};
    const auto i = static_cast<std::size_t>(shape);
    if (!ready[i]) {
        const QPoint hotSpot = pointerHotSpot(shape);
        made[i] = QCursor(QPixmap::fromImage(pointerImage(shape)), hotSpot.x(), hotSpot.y());
        ready[i] = true;
    }
    return made[i];
}

QCursor handPointer()
{
    return pointer(PointerShape::Hand);
}

QCursor helpPointer()
{
    return pointer(PointerShape::Help);
}

QCursor zoomInPointer()
{
    return pointer(PointerShape::ZoomIn);
}

QCursor zoomOutPointer()
{
    return pointer(PointerShape::ZoomOut);
}

QImage pointerImage(PointerShape shape)
{
    return QImage(pointerInfo(shape).drawing).convertToFormat(QImage::Format_ARGB32);
}

QPoint pointerHotSpot(PointerShape shape)
{
    return pointerInfo(shape).hotSpot;
}

QString helpPagePath()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString installed =
        QDir::cleanPath(folder + QStringLiteral("/../share/lumenaro/ayuda/ayuda.html"));
    if (QFileInfo::exists(installed))
        return installed;
    const QString beside =
        QDir::cleanPath(folder + QStringLiteral("/share/lumenaro/ayuda/ayuda.html"));
    if (QFileInfo::exists(beside))
        return beside;
    return installed;
}

} // namespace lumenaro
