// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/volumes.h"

#include "platform/system/filenames.h"
#include "platform/system/folderscan.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lumenaro {

namespace {

const QString rootPath = QStringLiteral("/");

VolumeSource &injectedSource()
{
    static VolumeSource source;
    return source;
}

// --- Reading the system -------------------------------------------------------

QByteArray readWholeFile(const char *path)
{
    QByteArray out;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return out;
}

QString deviceNumberText(dev_t device)
{
    return QStringLiteral("%1:%2").arg(major(device)).arg(minor(device));
}

QHash<QString, QString> systemLabels()
{
    QHash<QString, QString> labels;
    const char *folder = "/dev/disk/by-label";
    DIR *dir = ::opendir(folder);
    if (!dir)
        return labels;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = QByteArray(folder) + '/' + entry->d_name;
        const QString label = decodeLabelName(QByteArray(entry->d_name));
        struct stat st;
        if (::stat(link.constData(), &st) == 0 && S_ISBLK(st.st_mode))
            labels.insert(deviceNumberText(st.st_rdev), label);
        if (char *real = ::realpath(link.constData(), nullptr)) {
            labels.insert(pathFromNative(QByteArray(real)), label);
            std::free(real);
        }
    }
    ::closedir(dir);
    return labels;
}

bool isFolderOnDisk(const QString &path)
{
    struct stat st;
    return ::stat(nativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QList<Volume> systemVolumes()
{
    return volumesFromMountInfo(readWholeFile("/proc/self/mountinfo"), systemLabels(), isFolderOnDisk);
}

// --- The mount table's text ----------------------------------------------------

// Decodes the \ooo escapes the kernel writes for space, tab, newline and "\".
QByteArray unescapeOctal(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Kernel and memory file systems: never a drive, wherever they are mounted.
bool isSystemFileSystem(const QString &type)
{
    static const QSet<QString> types = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),      QStringLiteral("tmpfs"),
        QStringLiteral("devtmpfs"),   QStringLiteral("devpts"),     QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),    QStringLiteral("securityfs"), QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),    QStringLiteral("pstore"),     QStringLiteral("bpf"),
        QStringLiteral("mqueue"),     QStringLiteral("hugetlbfs"),  QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"),
        QStringLiteral("efivarfs"),   QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"),
        QStringLiteral("ramfs"),      QStringLiteral("selinuxfs"),  QStringLiteral("nfsd"),
        QStringLiteral("fuse.lxcfs"), QStringLiteral("fuse.portal"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("shm"),   QStringLiteral("none"),
    };
    return types.contains(type);
}

// Folders that belong to the system: whatever is mounted in them is not a
// drive a person browses. /run/media is the exception (desktop automounts).
bool isInSystemFolder(const QString &mountPoint)
{
    static const char *const folders[] = {
        "/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap", "/usr", "/var",
        "/etc", "/tmp", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin", "/opt",
    };
    if (pathIsWithin(mountPoint, QStringLiteral("/run/media")))
        return false;
    for (const char *folder : folders) {
        if (pathIsWithin(mountPoint, QString::fromLatin1(folder)))
            return true;
    }
    return false;
}

} // namespace

// --- The drive table -----------------------------------------------------------------

QString driveText(const Volume &volume)
{
    if (volume.label.isEmpty())
        return volume.mountPoint;
    return volume.mountPoint + QStringLiteral(" [") + volume.label + QLatin1Char(']');
}

void setVolumeSource(VolumeSource source)
{
    injectedSource() = std::move(source);
}

QList<Volume> volumes()
{
    QList<Volume> list = injectedSource() ? injectedSource()() : systemVolumes();
    const auto root = std::find_if(list.begin(), list.end(),
                                   [](const Volume &v) { return v.mountPoint == rootPath; });
    if (root == list.end()) {
        list.prepend(Volume{rootPath, QString()});
    } else if (root != list.begin()) {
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
    constexpr qsizetype kept = 64;
    QList<Volume> &drives = listedDrives();
    drives.removeAll(volume);
    drives.append(volume);
    if (drives.size() > kept)
        drives.removeFirst();
}

bool findDriveByText(const QString &text, Volume *found)
{
    return findIn(volumes(), text, found) || findIn(listedDrives(), text, found);
}

bool pathIsWithin(const QString &path, const QString &folder)
{
    if (folder == rootPath)
        return path.startsWith(QLatin1Char('/'));
    if (!path.startsWith(folder))
        return false;
    return path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/');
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
    if (absoluteFolderPath(driveOf(current).mountPoint) == mount)
        return current;
    return mount;
}

// --- The mount table -----------------------------------------------------------------

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 7 || dash < 0 || dash + 1 >= fields.size())
            continue;
        MountEntry entry;
        entry.device = QString::fromLatin1(fields.at(2));
        entry.root = pathFromNative(unescapeOctal(fields.at(3)));
        entry.mountPoint = pathFromNative(unescapeOctal(fields.at(4)));
        entry.fsType = QString::fromLatin1(unescapeOctal(fields.at(dash + 1)));
        if (dash + 2 < fields.size())
            entry.source = pathFromNative(unescapeOctal(fields.at(dash + 2)));
        if (!entry.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        entries.append(entry);
    }
    return entries;
}

bool isBrowsableMount(const MountEntry &entry)
{
    if (entry.mountPoint == rootPath)
        return true;
    if (isSystemFileSystem(entry.fsType))
        return false;
    return !isInSystemFolder(entry.mountPoint);
}

QList<Volume> volumesFromMountInfo(const QByteArray &text, const QHash<QString, QString> &labels,
                                   const std::function<bool(const QString &)> &isFolder)
{
    // The last mount on a mount point hides the ones before it.
    QList<MountEntry> visible;
    for (const MountEntry &entry : parseMountInfo(text)) {
        visible.removeIf([&](const MountEntry &e) { return e.mountPoint == entry.mountPoint; });
        visible.append(entry);
    }

    QList<Volume> list;
    for (const MountEntry &entry : visible) {
        if (!isBrowsableMount(entry))
            continue;
        if (entry.mountPoint != rootPath && isFolder && !isFolder(entry.mountPoint))
            continue;
        QString label = labels.value(entry.device);
        if (label.isEmpty())
            label = labels.value(entry.source);
        list.append(Volume{entry.mountPoint, label});
    }
    if (std::none_of(list.cbegin(), list.cend(), [](const Volume &v) { return v.mountPoint == rootPath; }))
        list.append(Volume{rootPath, QString()});
    std::sort(list.begin(), list.end(), [](const Volume &a, const Volume &b) {
        if ((a.mountPoint == rootPath) != (b.mountPoint == rootPath))
            return a.mountPoint == rootPath;
        return a.mountPoint < b.mountPoint;
    });
    return list;
}

QString decodeLabelName(const QByteArray &name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == '\\' && i + 3 < name.size() && name.at(i + 1) == 'x') {
            const int hi = hexValue(name.at(i + 2));
            const int lo = hexValue(name.at(i + 3));
            if (hi >= 0 && lo >= 0) {
                out.append(char((hi << 4) | lo));
                i += 3;
                continue;
            }
        }
        out.append(name.at(i));
    }
    return pathFromNative(out);
}

} // namespace lumenaro
