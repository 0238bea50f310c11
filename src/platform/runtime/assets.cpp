// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include <array>

namespace lumenaro {

namespace {

struct PointerInfo {
    const char *resource;
    QPoint hotSpot;
};

PointerInfo pointerInfo(PointerShape shape)
{
    switch (shape) {
    case PointerShape::Hand:
        return {":/pointers/hand.xpm", QPoint(12, 1)};
    case PointerShape::Help:
        return {":/pointers/help.xpm", QPoint(0, 0)};
    case PointerShape::ZoomIn:
        return {":/pointers/zoomin.xpm", QPoint(9, 8)};
    case PointerShape::ZoomOut:
        return {":/pointers/zoomout.xpm", QPoint(9, 8)};
    }
    Q_UNREACHABLE();
}

constexpr std::size_t PointerCount = 4;

} // namespace

QString pointerResource(PointerShape shape)
{
    return QString::fromLatin1(pointerInfo(shape).resource);
}

QIcon applicationIcon()
{
    static const QIcon icon = [] {
        QIcon made;
        made.addPixmap(QPixmap(QString::fromLatin1(ApplicationIcon32Resource)));
        made.addPixmap(QPixmap(QString::fromLatin1(ApplicationIcon16Resource)));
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
    return QImage(pointerResource(shape)).convertToFormat(QImage::Format_ARGB32);
}

QPoint pointerHotSpot(PointerShape shape)
{
    return pointerInfo(shape).hotSpot;
}

QImage startupPicture()
{
    // Reading a JPEG needs Qt's image plugins, which are only found once the
    // application object exists: keep the picture only when it loaded.
    static QImage picture;
    if (picture.isNull())
        picture = QImage(QString::fromLatin1(StartupPictureResource));
    return picture;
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
