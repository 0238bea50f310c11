// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace lumenaro {

// A drive, as the drive list shows it: a mounted volume a person browses.
struct Volume
{
    QString mountPoint; // escaped path (filenames.h)
    QString label;      // empty when the volume has none

    bool operator==(const Volume &) const = default;
};

// The text of a drive: the mount point, plus " [label]" when it has one.
QString driveText(const Volume &volume);

// The drives now mounted, "/" always first. Each call asks the source afresh.
QList<Volume> volumes();

// Replaces where volumes() comes from (for tests). An empty function restores
// the reading of the system's mount table. "/" is added when the source does
// not list it.
using VolumeSource = std::function<QList<Volume>()>;
void setVolumeSource(VolumeSource source);

// The drive whose text is exactly `text`: one mounted now, or else one that
// the drive list has shown (rememberListedDrive) and that may have gone since.
bool findDriveByText(const QString &text, Volume *found = nullptr);

// Notes a drive the drive list shows, so that its text still names a drive
// when the volume goes away while it is listed.
void rememberListedDrive(const Volume &volume);

// The drive a path lies on: the listed volume whose mount point is the
// longest leading run of whole components of the path; "/" when none is.
// A relative path is taken from the process's current folder.
Volume driveOf(const QString &path);

// The drive of the process's current folder.
Volume currentDrive();

// A drive's current folder: the process's current folder when it lies on
// that drive, else the drive's mount point.
QString driveCurrentFolder(const Volume &volume);

// True when `path` is `folder` or lies below it (whole components).
bool pathIsWithin(const QString &path, const QString &folder);

// --- The system's mount table -------------------------------------------------

// One line of /proc/self/mountinfo.
struct MountEntry
{
    QString device;     // "major:minor"
    QString root;       // the mounted part of the file system
    QString mountPoint; // escaped path
    QString fsType;
    QString source;     // e.g. "/dev/sdb1"
};

// Parses the text of /proc/self/mountinfo. Octal escapes (\040) are decoded.
// Lines that do not have the expected fields are skipped.
QList<MountEntry> parseMountInfo(const QByteArray &text);

// Whether a mount is one a person browses: "/", anything under /media, /mnt
// and /run/media, and other mounts outside the system's own folders, unless
// the file system is a kernel or memory one.
bool isBrowsableMount(const MountEntry &entry);

// The drives of a mount table. `labels` maps a device ("major:minor" or its
// /dev path) to its label. `isFolder`, when given, drops mounts whose mount
// point is not a folder (files bound into containers). When a mount point
// is mounted more than once, the last mount, the one that is seen, counts.
QList<Volume> volumesFromMountInfo(const QByteArray &text, const QHash<QString, QString> &labels,
                                   const std::function<bool(const QString &)> &isFolder = {});

// The label written in a /dev/disk/by-label name ("My\x20Stick" -> "My Stick").
QString decodeLabelName(const QByteArray &name);

} // namespace lumenaro
