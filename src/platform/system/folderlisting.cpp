// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/folderlisting.h"

#include "platform/errors/errornumbers.h"
#include "platform/system/boundedcall.h"
#include "platform/system/filenames.h"
#include "platform/system/nativesystem.h"
#include "platform/system/wildcard.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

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

// The part of a scan that waits on the file system, on a worker within the
// bound (boundedcall.h): the worker fills lists of its own, handed over when
// it comes back. Every entry read counts as progress, so a large folder that
// keeps coming is waited for as long as it takes.
struct Scan
{
    native::String folder;
    NameList first, second;
    int error = Err::DeviceUnavailable;
};

int scanWithinBound(const std::shared_ptr<Scan> &scan,
                    std::function<void(Scan &, const native::FolderEntry &)> visit)
{
    const bool back = callWithinBound([scan, visit = std::move(visit)](CallProgress &progress) {
        scan->error = native::listFolder(scan->folder, [&](const native::FolderEntry &entry) {
            progress.advance();
            visit(*scan, entry);
        });
    });
    return back ? scan->error : int(Err::DeviceUnavailable);
}

// Appends `from` to `to`, moving it whole when `to` is empty.
void appendNames(NameList &to, NameList &from)
{
    if (to.isEmpty()) {
        to = std::move(from);
        return;
    }
    for (qsizetype i = 0; i < from.size(); ++i)
        to.append(from.at(i));
}

} // namespace

int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, NameList &names)
{
    const native::Kind wanted = kind == EntryKind::Files ? native::Kind::File : native::Kind::Folder;
    auto scan = std::make_shared<Scan>();
    scan->folder = toNative(folder);
    // The worker's own copy: it may outlive this call.
    std::optional<WildcardPattern> matcher;
    if (pattern)
        matcher = *pattern;
    const int err = scanWithinBound(scan, [wanted, matcher](Scan &s, const native::FolderEntry &entry) {
        if (entry.name.front() == '.')
            return; // hidden entries
        if (entry.kind != wanted && entry.kind != native::Kind::Link)
            return;
        // Plain ASCII names are matched where they lie; a string is made
        // only for the other names.
        if (matcher) {
            const bool matched =
                isAscii(entry.name) ? matchesAscii(*matcher, entry.name) : matcher->matches(fromNative(entry.name));
            if (!matched)
                return;
        }
        // Links, and entries whose kind the listing did not give, are looked
        // at only once their name matched.
        if (entry.kind == native::Kind::Link && entry.followed() != wanted)
            return;
        appendName(s.first, entry.name);
    });
    // A shortened list would pass for the whole folder: on an error the
    // caller's list is left as it was.
    if (err == 0)
        appendNames(names, scan->first);
    return err;
}

int scanFolderBoth(const QString &folder, NameList &folders, NameList &files)
{
    auto scan = std::make_shared<Scan>();
    scan->folder = toNative(folder);
    const int err = scanWithinBound(scan, [](Scan &s, const native::FolderEntry &entry) {
        if (entry.name.front() == '.' || entry.kind == native::Kind::Other)
            return;
        const native::Kind kind = entry.followed();
        if (kind == native::Kind::File)
            appendName(s.second, entry.name);
        else if (kind == native::Kind::Folder)
            appendName(s.first, entry.name);
    });
    if (err == 0) {
        appendNames(folders, scan->first);
        appendNames(files, scan->second);
    }
    return err;
}

} // namespace lumenaro
