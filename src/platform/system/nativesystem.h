// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every call this program makes into the operating system's files, folders
// and volumes, with no Qt in it. nativesystem_posix.cpp and
// nativesystem_win.cpp implement it; the build takes the one for its
// platform. Names are the system's own: bytes on POSIX, UTF-16 on Windows
// (unpaired surrogates included). filenames.h turns them into QString.
// Failures come back as the program's error numbers (errornumbers.h).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumenaro::native {

#ifdef _WIN32
using Char = wchar_t;
inline constexpr Char Separator = L'\\';
#else
using Char = char;
inline constexpr Char Separator = '/';
#endif
using String = std::basic_string<Char>;
using StringView = std::basic_string_view<Char>;

// A name in a folder, with one separator between them.
inline String joinedPath(const String &folder, StringView name)
{
    String path = folder;
    if (!path.empty() && path.back() != Separator && path.back() != Char('/'))
        path += Separator;
    path += name;
    return path;
}

// What a folder entry is.
enum class Kind { File, Folder, Link, Other };

// --- Folders ------------------------------------------------------------------

// One entry of a folder while it is being listed. `kind` is File, Folder or
// Other as the listing tells it, or Link when it takes a look at what the
// entry leads to (links, and entries whose kind the listing does not give):
// followed() then says File, Folder or Other. A link that leads nowhere
// counts as a File: it fails when somebody opens it.
class FolderEntry
{
public:
    StringView name;
    Kind kind = Kind::Other;

    Kind followed() const { return kind == Kind::Link ? m_follow(m_folder, name) : kind; }

    using Follow = Kind (*)(const void *folder, StringView name);
    FolderEntry(StringView n, Kind k, Follow follow, const void *folder)
        : name(n), kind(k), m_follow(follow), m_folder(folder)
    {
    }

private:
    Follow m_follow;
    const void *m_folder;
};

// Calls `visit` for every entry of `folder` but "." and "..", in the order
// the system gives them. Returns 0, or the error number of a folder that
// cannot be read: 76 when it is missing or not a folder, 70 when permission
// is denied, 68 when its drive is not ready, 75 otherwise, also when reading
// fails part of the way (the entries seen so far are then not the folder).
int listFolder(const String &folder, const std::function<void(const FolderEntry &)> &visit);

// The process's current folder; empty when it cannot be read.
String currentFolder();

// --- Files --------------------------------------------------------------------

// Why a file could not go to a trash, or could not be removed at all.
enum class Why {
    Nothing,
    // No trash can be had here; the file is untouched.
    NoHome,          // the user's own trash can be neither found nor made
    TrashUnsafe,     // the trash folder is a link or belongs to another user
    TrashNotMade,    // the volume has no trash and none may be made on it
    TrashFull,       // no room (or no inode) left for the trash's record
    OtherFileSystem, // the only trash at hand is on another file system
    RecycleBin,      // the Recycle Bin refused the file (Windows)
    PathTooLong,     // too long a path for the Recycle Bin (Windows)
    // The file may not be removed at all, to a trash or for good.
    ReadOnlyVolume,
    ReadOnlyFolder,  // or a folder the user may not change
    InUse,           // also a no-trash reason where the Recycle Bin refuses a file in use
};

// What sending a file to the trash came to: moved (error 0, why Nothing);
// no trash to be had (error 0, why one of the no-trash reasons) with the
// file untouched; or an error number with the file kept, and why where it
// is known.
struct Discarded
{
    int error = 0;
    Why why = Why::Nothing;

    bool moved() const { return error == 0 && why == Why::Nothing; }
    bool noTrash() const { return error == 0 && why != Why::Nothing; }
};

// One file of a folder, known by its identity (device and inode, or volume
// and file ID) from when it was taken, so that what is done to it later
// reaches this file and no other: another file renamed into its name is
// left alone. On POSIX its folder also stays open, so that a folder swapped
// for a link in the meantime does not lead it astray; on Windows its path
// is opened again and the identity checked on that handle.
class HeldFile
{
public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Takes the entry `name` of `folder`, a link itself rather than its
    // target, never a folder. Returns 0, or 53 when it is missing (its
    // folder too), 76 when a part of the folder's path is a file, 70 when
    // permission is denied, 68 when its drive is not ready, 75 for a folder,
    // an empty or unusable name and any other failure.
    int take(const String &folder, const String &name);
    bool isHeld() const { return m_folder != NoFolder; }

    // Both hold one and the same file, as it was when each was taken.
    bool isSameFileAs(const HeldFile &other) const
    {
        return isHeld() && other.isHeld() && m_device == other.m_device && m_inode == other.m_inode;
    }

    // Moves the file to the desktop's trash (the Recycle Bin on Windows),
    // never deleting it outright: where no trash can be had it says why and
    // leaves the file as it is. Errors: 53 when the file is gone or its name
    // now names another file (nothing is touched then), 70 when it may not
    // be removed (the reason says what stops it), 75 for a read-only file
    // on Windows, and the others of take().
    Discarded discard();

    // Deletes the file outright, with the same check and errors.
    int remove();

private:
#ifdef _WIN32
    int stillTheSame(unsigned long access, void *&handle) const;
#else
    int stillTheSame() const;
    bool isTheHeldEntry(int folder, const char *name) const;
#endif
    void release();
    // The file's path as the folder and name it was taken by.
    String path() const { return joinedPath(m_folderPath, m_name); }

    static constexpr std::intptr_t NoFolder = -1;
    std::intptr_t m_folder = NoFolder; // descriptor (POSIX) or nothing (Windows)
    String m_folderPath, m_name;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

// A regular file open for reading at any offset.
class ReadFile
{
public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(const ReadFile &) = delete;
    ReadFile &operator=(const ReadFile &) = delete;

    // Opens `path`. Returns 0, or 53 when the file does not exist, 76 when
    // its folder does not, 70 when it may not be read, 68 when its drive is
    // not ready, 75 for a folder, a device, a pipe and any other failure.
    // Opening never waits on a pipe, and a device is never opened: what the
    // path names is looked at first, and what was opened must be that file.
    int open(const String &path);

    // The size when it was opened.
    std::int64_t size() const { return m_size; }

    // Reads up to n bytes at `offset` into `buffer`. Returns how many were
    // read, fewer only at the end of the file; on a failure the bytes read
    // before it, with `error` set to its error number.
    std::int64_t readAt(std::int64_t offset, void *buffer, std::int64_t n, int &error) const;

private:
    void close();

    std::intptr_t m_handle = -1;
    std::int64_t m_size = 0;
};

// --- Processes ----------------------------------------------------------------

// Called in a started program's process before it runs (POSIX: between fork
// and exec, so only async-signal-safe calls): it leaves this program's
// session, so that the terminal's Ctrl+C or hang-up that ends this program
// does not end what it started. Nothing on Windows, where a started program
// is on its own already.
void leaveParentSession();

// --- Volumes ------------------------------------------------------------------

// A volume a person browses. On POSIX, the root and every mount outside the
// system's own folders that is not a kernel or memory file system; on
// Windows, every drive letter, a drive without a medium included.
struct Volume
{
    String root;        // "/media/stick", "C:\"
    String label;       // empty when the volume has none
};

// The volumes now mounted: the root first on POSIX, drive letters in order
// on Windows.
std::vector<Volume> mountedVolumes();

} // namespace lumenaro::native
