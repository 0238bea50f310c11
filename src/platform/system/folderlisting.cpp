// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/folderlisting.h"

#include "platform/system/filenames.h"
#include "platform/system/nativesystem.h"
#include "platform/system/wildcard.h"

#include <algorithm>

namespace lumenaro {

namespace {

bool isAscii(native::StringView name)
{
    return std::all_of(name.begin(), name.end(), [](native::Char c) { return unsigned(c) < 0x80; });
}

#ifdef Q_OS_WIN
bool matchesAscii(const WildcardPattern &pattern, native::StringView name)
{
    return pattern.matches(QStringView(reinterpret_cast<const char16_t *>(name.data()), qsizetype(name.size())));
}
#else
bool matchesAscii(const WildcardPattern &pattern, native::StringView name)
{
    return pattern.matches(QLatin1StringView(name.data(), qsizetype(name.size())));
}
#endif

// Appends a name as the system gave it. Plain ASCII names go in without a
// string of their own.
void appendName(NameList &names, native::StringView name)
{
#ifdef Q_OS_WIN
    names.append(QStringView(reinterpret_cast<const char16_t *>(name.data()), qsizetype(name.size())));
#else
    if (isAscii(name))
        names.appendAscii(name);
    else
        names.append(fromNative(name));
#endif
}

} // namespace

int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, NameList &names)
{
    const native::Kind wanted = kind == EntryKind::Files ? native::Kind::File : native::Kind::Folder;
    const qsizetype before = names.size();
    const int err = native::listFolder(toNative(folder), [&](const native::FolderEntry &entry) {
        if (entry.name.front() == '.')
            return; // hidden entries
        if (entry.kind != wanted && entry.kind != native::Kind::Link)
            return;
        // Plain ASCII names are matched where they lie; a string is made
        // only for the other names.
        if (pattern) {
            const bool matched =
                isAscii(entry.name) ? matchesAscii(*pattern, entry.name) : pattern->matches(fromNative(entry.name));
            if (!matched)
                return;
        }
        // Links, and entries whose kind the listing did not give, are looked
        // at only once their name matched.
        if (entry.kind == native::Kind::Link && entry.followed() != wanted)
            return;
        appendName(names, entry.name);
    });
    if (err != 0)
        names.truncate(before); // a shortened list would pass for the whole folder
    return err;
}

int scanFolderBoth(const QString &folder, NameList &folders, NameList &files)
{
    const qsizetype foldersBefore = folders.size();
    const qsizetype filesBefore = files.size();
    const int err = native::listFolder(toNative(folder), [&](const native::FolderEntry &entry) {
        if (entry.name.front() == '.' || entry.kind == native::Kind::Other)
            return;
        const native::Kind kind = entry.followed();
        if (kind == native::Kind::File)
            appendName(files, entry.name);
        else if (kind == native::Kind::Folder)
            appendName(folders, entry.name);
    });
    if (err != 0) {
        folders.truncate(foldersBefore);
        files.truncate(filesBefore);
    }
    return err;
}

} // namespace lumenaro
