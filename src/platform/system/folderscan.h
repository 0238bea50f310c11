// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>


namespace lumenaro {

class WildcardPattern;

// Reading folders for the list controls. Paths are escaped strings
// (filenames.h); everything here goes through the POSIX calls.

// An absolute path without "." or ".." components, doubled or trailing
// separators ("/" stays "/"). A relative path is taken from the process's
// current folder. ".." is resolved on the text, as a shell does.
QString absoluteFolderPath(const QString &path);

// The process's current folder (escaped). "/" if it cannot be read.
QString processCurrentFolder();

// Joins a folder and a name without doubling the separator.
QString joinPath(const QString &folder, const QString &name);

enum class EntryKind {
    Files,   // regular files and links that do not end in a folder (even broken ones)
    Folders  // folders and links to folders
};

// Reads the folder and appends to `names` every entry of that kind whose
// name does not start with a dot and matches `pattern` (all names when it is
// null). The type comes from readdir(); only links and entries whose type it
// does not tell are looked at with stat(), and only once their name matched.
// Returns 0, or the errno of opendir() when the folder cannot be opened or
// of readdir() when reading it fails part of the way; `names` is then left
// as it was.
int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, QList<QString> &names);

// Error number for a folder that cannot be opened: 76 when it is missing or
// not a folder, 70 when permission is denied, 68 when the medium is gone,
// 75 otherwise.
int folderErrorNumber(int err);

// Sorts names the way the lists show them: by case-folded text, then by the
// bytes of the name so that the order never depends on the input order.
void sortNames(QList<QString> &names);

} // namespace lumenaro
