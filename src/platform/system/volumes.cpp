// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/volumes.h"

#include "platform/system/filenames.h"
#include "platform/system/folderpaths.h"
#include "platform/system/nativesystem.h"

#include <algorithm>

namespace lumenaro {

namespace {

#ifdef Q_OS_WIN
// With an empty root, volumes() keeps the source's order of drive letters; elsewhere "/" is moved
// or added to the front of the list.
const QString rootPath;
#else
const QString rootPath = QStringLiteral("/");
#endif

// Function-local static holding the test source; while it is empty, volumes() reads the mounted
// volumes from the system instead.
VolumeSource &injectedSource()
{
    static VolumeSource source;
    return source;
}

QList<Volume> systemVolumes()
{
    QList<Volume> list;
    for (const native::Volume &volume : native::mountedVolumes())
        list.append(Volume{fromNative(volume.root), fromNative(volume.label)});
    return list;
}

} // namespace

// --- The drive table -----------------------------------------------------------------

QString driveText(const Volume &volume)
{
#ifdef Q_OS_WIN
    // "c:", as drives have always been shown there.
    const QString name = volume.mountPoint.left(2).toLower();
#else
    const QString &name = volume.mountPoint;
#endif
    if (volume.label.isEmpty())
        return name;
    return name + QStringLiteral(" [") + volume.label + QLatin1Char(']');
}

void setVolumeSource(VolumeSource source)
{
    injectedSource() = std::move(source);
}

QList<Volume> volumes()
{
    QList<Volume> list = injectedSource() ? injectedSource()() : systemVolumes();
    if (rootPath.isEmpty())
        return list; // drive letters: none comes first
    const auto root = std::find_if(list.begin(), list.end(),
                                   [](const Volume &v) { return v.mountPoint == rootPath; });
    if (root == list.end()) {
        // The source did not list "/", so a root without a label is put first.
        list.prepend(Volume{rootPath, QString()});
    } else if (root != list.begin()) {
        // Copied before the erase, which invalidates the iterator it is read through.
        const Volume v = *root;
        list.erase(root);
        list.prepend(v);
    }
    return list;
}

namespace {

// The drives shown in a drive list, most recent last; a few dozen at most.
QList<Volume> &listedDrives()
{
    static QList<Volume> drives;
    return drives;
}

bool findIn(const QList<Volume> &list, const QString &text, Volume *found)
{
    for (const Volume &volume : list) {
        if (driveText(volume) == text) {
            if (found)
                *found = volume;
            return true;
        }
    }
    return false;
}

} // namespace

void rememberListedDrive(const Volume &volume)
{
    // Removing an equal entry first moves a drive shown again to the end, so once the list passes
    // 64 the least recently shown one is dropped.
    constexpr qsizetype kept = 64;
    QList<Volume> &drives = listedDrives();
    drives.removeAll(volume);
    drives.append(volume);
    if (drives.size() > kept)
        drives.removeFirst();
}

bool findDriveByText(const QString &text, Volume *found)
{
    // Mounted volumes are searched first, so a drive mounted now wins over a remembered one with
    // the same text.
    return findIn(volumes(), text, found) || findIn(listedDrives(), text, found);
}

bool pathIsWithin(const QString &path, const QString &folder)
{
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (!path.startsWith(folder, cs))
        return false;
    // A root ("/", "c:\") ends in the separator already.
    const QChar sep = pathSeparator();
    // With "/" as separator, folder "/home/a" holds "/home/a/b" but not "/home/ab", since the
    // character after the prefix must be a separator.
    return path.size() == folder.size() || folder.endsWith(sep) || path.at(folder.size()) == sep;
}

Volume driveOf(const QString &path)
{
    const QString absolute = absoluteFolderPath(path);
    const QList<Volume> list = volumes();
    const Volume *best = nullptr;
    for (const Volume &volume : list) {
        const QString mount = absoluteFolderPath(volume.mountPoint);
        if (!pathIsWithin(absolute, mount))
            continue;
        // The longest containing mount point wins: "/mnt/usb/x" lies within both "/" and
        // "/mnt/usb", and "/mnt/usb" is chosen.
        if (!best || mount.size() > absoluteFolderPath(best->mountPoint).size())
            best = &volume;
    }
    return best ? *best : list.first();
}

Volume currentDrive()
{
    return driveOf(processCurrentFolder());
}

QString driveCurrentFolder(const Volume &volume)
{
    const QString current = processCurrentFolder();
    const QString mount = absoluteFolderPath(volume.mountPoint);
    // The process folder is kept only when its own drive is this volume, compared by absolute
    // mount point.
    if (absoluteFolderPath(driveOf(current).mountPoint) == mount)
        return current;
    return mount;
}

} // namespace lumenaro
