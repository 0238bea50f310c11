/*
 * Finds the program's pictures, pointers and help page. Each pointer shape maps in pointerInfo()
 * to an embedded XPM and a hot spot. pointerImage() reads all four images on its first call and
 * keeps them. Each pointer function then builds its cursor from that image and hot spot once, in a
 * function-local static, so later calls return that same cursor. The application icon is cached
 * the same way.
 */
#include "platform/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include <array>

namespace lumenaro {

namespace {

// One shape's resource path and the pixel in its image where the pointer points, e.g. x 12, y 1
// for the hand.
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
    // Every shape returns above; this marks any other value as one that cannot occur.
    Q_UNREACHABLE();
}

QCursor makeCursor(PointerShape shape)
{
    return QCursor(QPixmap::fromImage(pointerImage(shape)),
                   pointerHotSpot(shape).x(), pointerHotSpot(shape).y());
}

} // namespace

QString pointerResource(PointerShape shape)
{
    return QString::fromLatin1(pointerInfo(shape).resource);
}

QIcon applicationIcon()
{
    static const QIcon icon = [] {
        QIcon made;
        // The 32- and 16-pixel pixmaps go into one icon, so Qt can pick the size each place needs.
        made.addPixmap(QPixmap(QString::fromLatin1(ApplicationIcon32Resource)));
        made.addPixmap(QPixmap(QString::fromLatin1(ApplicationIcon16Resource)));
        return made;
    }();
    return icon;
}

QCursor handPointer()
{
    static const QCursor cursor = makeCursor(PointerShape::Hand);
    return cursor;
}

QCursor helpPointer()
{
    static const QCursor cursor = makeCursor(PointerShape::Help);
    return cursor;
}

QCursor zoomInPointer()
{
    static const QCursor cursor = makeCursor(PointerShape::ZoomIn);
    return cursor;
}

QCursor zoomOutPointer()
{
    static const QCursor cursor = makeCursor(PointerShape::ZoomOut);
    return cursor;
}

QCursor pointer(PointerShape shape)
{
    switch (shape) {
    case PointerShape::Hand:
        return handPointer();
    case PointerShape::Help:
        return helpPointer();
    case PointerShape::ZoomIn:
        return zoomInPointer();
    case PointerShape::ZoomOut:
        return zoomOutPointer();
    }
    Q_UNREACHABLE();
}

QImage pointerImage(PointerShape shape)
{
    // Indexed by the shape's enum value, so the four shapes need values 0 to 3; because all four
    // load together, the first cursor asked for reads every image.
    static const std::array<QImage, 4> images = [] {
        std::array<QImage, 4> loaded;
        for (PointerShape each : {PointerShape::Hand, PointerShape::Help,
                                  PointerShape::ZoomIn, PointerShape::ZoomOut}) {
            loaded[static_cast<std::size_t>(each)] =
                QImage(pointerResource(each)).convertToFormat(QImage::Format_ARGB32);
        }
        return loaded;
    }();
    return images[static_cast<std::size_t>(shape)];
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
    // With the executable in /opt/lumenaro/bin this is
    // /opt/lumenaro/share/lumenaro/ayuda/ayuda.html; the second try is
    // /opt/lumenaro/bin/share/lumenaro/ayuda/ayuda.html.
    const QString installed =
        QDir::cleanPath(folder + QStringLiteral("/../share/lumenaro/ayuda/ayuda.html"));
    if (QFileInfo::exists(installed))
        return installed;
    const QString beside =
        QDir::cleanPath(folder + QStringLiteral("/share/lumenaro/ayuda/ayuda.html"));
    if (QFileInfo::exists(beside))
        return beside;
    // When neither file exists, the installed path is still returned, so the caller gets a path
    // that may not exist.
    return installed;
}

} // namespace lumenaro
