// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>


namespace lumenaro {

class WildcardPattern;

// Reading folders for the list controls. Paths are strings as filenames.h
// makes them; the folders are read through nativesystem.h.

// An absolute path without "." or ".." components, doubled or trailing
// separators (a root, "/" or "c:\", stays as it is). A relative path is
// taken from the process's current folder. ".." is resolved on the text, as
// a shell does.
QString absoluteFolderPath(const QString &path);

// The process's current folder. The root if it cannot be read.
QString processCurrentFolder();

// Joins a folder and a name without doubling the separator.
QString joinPath(const QString &folder, const QString &name);

enum class EntryKind {
    Files,   // regular files and links that do not end in a folder (even broken ones)
    Folders  // folders and links to folders
};

// Reads the folder and appends to `names` every entry of that kind whose
// name does not start with a dot and matches `pattern` (all names when it is
// null). The kind comes from the listing; only links and entries whose kind
// it does not tell are followed, and only once their name matched.
// Returns 0, or the error number of a folder that cannot be read (76 missing
// or not a folder, 70 denied, 68 drive not ready, 75 otherwise, also when
// reading fails part of the way); `names` is then left as it was.
int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, QList<QString> &names);

// Sorts names the way the lists show them: by case-folded text, then by the
// bytes of the name so that the order never depends on the input order.
void sortNames(QList<QString> &names);

} // namespace lumenaro
