// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumenaro {

// Folder paths for the list controls, as strings that filenames.h makes.

// An absolute path without "." or ".." components, doubled or trailing
// separators (a root, "/" or "c:\", stays as it is). A relative path is
// taken from the process's current folder. ".." is resolved on the text, as
// a shell does.
QString absoluteFolderPath(const QString &path);

// A file's path taken apart: the folder it lies in, absolute as
// absoluteFolderPath() makes it, and its name. A path that ends in a
// separator, "." or ".." names a folder, with an empty name.
struct FolderAndName
{
    QString folder;
    QString name;
};
FolderAndName splitFilePath(const QString &path);

// The process's current folder. The root if it cannot be read.
QString processCurrentFolder();

// Joins a folder and a name without doubling the separator.
QString joinPath(const QString &folder, const QString &name);

} // namespace lumenaro
