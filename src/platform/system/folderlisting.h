// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/namelist.h"

#include <QString>

namespace lumenaro {

class WildcardPattern;

// Reading folders for the list controls, through nativesystem.h.

enum class EntryKind {
    Files,   // regular files and links that do not end in a folder (even broken ones)
    Folders  // folders and links to folders
};

// Reads the folder and appends to `names` every entry of that kind whose
// name does not start with a dot and matches `pattern` (all names when it is
// null). The kind comes from the listing; only links and entries whose kind
// it does not tell are followed, and only once their name matched.
// Returns 0, or the error number of a folder that cannot be read (76 missing
// or not a folder, 70 denied, 68 drive not ready or not answering within
// FileSystemPatience (boundedcall.h), 75 otherwise, also when reading fails
// part of the way); `names` is then left as it was.
int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, NameList &names);

// Reads the folder once for both lists: appends its subfolders to `folders`
// and its files to `files`, as scanFolder() would with no pattern (every link
// followed). On an error both are left as they were.
int scanFolderBoth(const QString &folder, NameList &folders, NameList &files);

} // namespace lumenaro
