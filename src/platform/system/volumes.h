// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

// The text of a drive: the mount point ("c:" on Windows), plus " [label]"
// when it has one.
QString driveText(const Volume &volume);

// The drives now mounted, "/" always first on POSIX; the drive letters on
// Windows. Each call asks the source afresh.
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

} // namespace lumenaro
