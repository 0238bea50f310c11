// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 side of nativesystem.h. Wide-character calls only, so every name
// stays the UTF-16 the system keeps, unpaired surrogates included.

#include "platform/system/nativesystem.h"

#include "platform/errors/errornumbers.h"

#include <algorithm>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#include <winnetwk.h>

namespace lumenaro::native {

namespace {

// What was being done when a call failed, which decides what a missing name
// means: a missing folder when listing; a missing file when deleting, since
// deleting cannot tell it from a missing folder; either when reading.
enum class Doing { Listing, Reading, Deleting };

// The drive letter's root of "X:..." or "\\?\X:...", or empty.
String driveRoot(const String &path)
{
    StringView p(path);
    if (p.starts_with(L"\\\\?\\"))
        p.remove_prefix(4);
    if (p.size() < 2 || p[1] != L':' || !((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')))
        return {};
    return String{p[0], L':', L'\\'};
}

// A missing name on a drive letter with no volume mounted at its root: the
// drive itself is gone or has no medium. Windows reports an unknown letter,
// and Wine a drive whose folder is missing, as a missing path.
bool driveIsAbsent(const String &path)
{
    const String root = driveRoot(path);
    return !root.empty() && GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR;
}

int errorNumber(DWORD code, Doing doing, const String &path)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        if (driveIsAbsent(path))
            return Err::DeviceUnavailable;
        if (doing == Doing::Listing)
            return Err::PathNotFound;
        if (doing == Doing::Deleting || code == ERROR_FILE_NOT_FOUND || code == ERROR_INVALID_NAME)
            return Err::FileNotFound;
        return Err::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return Err::PermissionDenied;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_REM_NOT_LIST:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NO_NET_OR_BAD_PATH:
    case ERROR_NETWORK_UNREACHABLE:
        return Err::DeviceUnavailable;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return doing == Doing::Listing ? Err::FileAccess : Err::OutOfMemory;
    default:
        return Err::FileAccess;
    }
}

// Keeps the system from asking the user to insert a disk while it lives.
class NoDiskPrompts
{
public:
    NoDiskPrompts() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &m_old); }
    ~NoDiskPrompts() { SetThreadErrorMode(m_old, nullptr); }
    NoDiskPrompts(const NoDiskPrompts &) = delete;
    NoDiskPrompts &operator=(const NoDiskPrompts &) = delete;

private:
    DWORD m_old = 0;
};

// Links not followed.
Kind kindOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Kind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Kind::Folder;
    return Kind::File;
}

// What a link in `folder` leads to: opening it follows every link on the way.
Kind followLink(const void *folder, StringView name)
{
    const String path = joinedPath(*static_cast<const String *>(folder), name);
    NoDiskPrompts quiet;
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Kind::File;
    Kind kind = Kind::File;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK)
        kind = Kind::Other;
    else if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        kind = Kind::Folder;
    CloseHandle(h);
    return kind;
}

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

// --- Folders ------------------------------------------------------------------

int listFolder(const String &folder, const std::function<void(const FolderEntry &)> &visit)
{
    if (folder.empty())
        return Err::PathNotFound;
    NoDiskPrompts quiet;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(joinedPath(folder, L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder with nothing in it, not even "." (the root of a drive).
        if (code == ERROR_FILE_NOT_FOUND) {
            const DWORD attributes = GetFileAttributesW(folder.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return 0;
        }
        return errorNumber(code, Doing::Listing, folder);
    }

    DWORD code;
    for (;;) {
        const StringView name(found.cFileName);
        if (name != L"." && name != L"..")
            visit(FolderEntry(name, kindOf(found.dwFileAttributes), followLink, &folder));
        if (!FindNextFileW(search, &found)) {
            code = GetLastError();
            break;
        }
    }
    FindClose(search);
    return code == ERROR_NO_MORE_FILES ? 0 : Err::FileAccess;
}

String currentFolder()
{
    String folder;
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    while (size > 0) {
        folder.resize(size);
        const DWORD length = GetCurrentDirectoryW(size, folder.data());
        if (length < size) {
            folder.resize(length);
            return folder;
        }
        size = length; // it grew in between
    }
    return {};
}

// --- A held file -------------------------------------------------------------------

namespace {

// The entry itself, a link included, open for its identity and, with
// DELETE access, to be removed through the handle.
HANDLE openEntry(const String &path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identityOf(HANDLE handle, std::uint64_t &volume, std::uint64_t &file, DWORD &attributes)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    attributes = info.dwFileAttributes;
    return true;
}

} // namespace

HeldFile::~HeldFile()
{
    release();
}

void HeldFile::release()
{
    m_folder = NoFolder;
    m_folderPath.clear();
    m_name.clear();
}

int HeldFile::take(const String &folder, const String &name)
{
    release();
    if (folder.empty() || name.empty() || name.find_first_of(L"\\/") != String::npos)
        return Err::FileAccess;
    NoDiskPrompts quiet;
    const String path = joinedPath(folder, name);
    const HANDLE handle = openEntry(path, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE)
        return errorNumber(GetLastError(), Doing::Deleting, path);
    DWORD attributes = 0;
    const bool known = identityOf(handle, m_device, m_inode, attributes);
    CloseHandle(handle);
    if (!known)
        return Err::FileAccess;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Err::FileAccess;
    m_folder = 0; // Windows holds the identity; the path is opened again to act
    m_folderPath = folder;
    m_name = name;
    return 0;
}

// The held entry open with `access`, once it is known to be the file held
// and neither a folder nor read-only; 0, or the error and no handle.
int HeldFile::stillTheSame(unsigned long access, void *&handle) const
{
    handle = INVALID_HANDLE_VALUE;
    if (m_folder == NoFolder)
        return Err::FileNotFound;
    const String path = this->path();
    const HANDLE opened = openEntry(path, access | FILE_READ_ATTRIBUTES);
    if (opened == INVALID_HANDLE_VALUE)
        return errorNumber(GetLastError(), Doing::Deleting, path);
    std::uint64_t volume = 0, file = 0;
    DWORD attributes = 0;
    int result = 0;
    if (!identityOf(opened, volume, file, attributes))
        result = Err::FileAccess;
    else if (volume != m_device || file != m_inode)
        result = Err::FileNotFound; // another file under the name: the one held is gone
    else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        result = Err::FileAccess;
    if (result != 0)
        CloseHandle(opened);
    else
        handle = opened;
    return result;
}

int HeldFile::remove()
{
    NoDiskPrompts quiet;
    HANDLE handle;
    if (const int err = stillTheSame(DELETE, handle); err != 0)
        return err;
    // Deleted through the handle that was checked, not by its path.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    int result = 0;
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        result = errorNumber(GetLastError(), Doing::Deleting, path());
    CloseHandle(handle);
    return result;
}

// Windows keeps a Recycle Bin on fixed drives only. On a removable, network
// or optical drive the shell would delete for good, after a warning box of
// its own: such a file is left untouched, for the window to ask about.
namespace {
bool onRecyclingDrive(const String &path)
{
    wchar_t volume[MAX_PATH + 1];
    return GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1) && GetDriveTypeW(volume) == DRIVE_FIXED;
}
} // namespace

// The Recycle Bin is reached only by path (the shell's file operation): the
// identity is checked on a handle opened just before, so that only a swap in
// the instant between the two escapes it. The shell is told to warn before it
// would delete for good rather than recycle (a file too big for a full bin),
// and to show nothing else: a file it cannot recycle is left for the person
// to decide on.
Discarded HeldFile::discard()
{
    NoDiskPrompts quiet;
    HANDLE handle;
    if (const int err = stillTheSame(0, handle); err != 0)
        return {err, Why::Nothing};
    CloseHandle(handle);
    const String path = this->path();
    if (path.size() >= MAX_PATH)
        return {0, Why::PathTooLong}; // beyond what the shell's operation takes
    if (!onRecyclingDrive(path))
        return {0, Why::RecycleBin};
    String from = path;
    from.push_back(L'\0'); // a list of one path, ended by an empty one
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    const DWORD result = DWORD(SHFileOperationW(&operation));
    // Once recycled, the name is free: a file renamed into it since is
    // another file, and this one went where it was sent.
    if (result == 0 && !operation.fAnyOperationsAborted)
        return {0, Why::Nothing};
    if (result == ERROR_SHARING_VIOLATION || result == ERROR_LOCK_VIOLATION)
        return {0, Why::InUse}; // the person may still want it gone once it is free
    if (result == ERROR_ACCESS_DENIED || result == ERROR_WRITE_PROTECT)
        return {Err::PermissionDenied, Why::ReadOnlyFolder};
    if (const int err = stillTheSame(0, handle); err != 0)
        return {err, Why::Nothing};
    CloseHandle(handle);
    return {0, Why::RecycleBin};
}

ReadFile::~ReadFile()
{
    close();
}

void ReadFile::close()
{
    if (m_handle != -1)
        CloseHandle(handleOf(m_handle));
    m_handle = -1;
    m_size = 0;
}

int ReadFile::open(const String &path)
{
    close();
    if (path.empty())
        return Err::FileAccess;
    NoDiskPrompts quiet;
    // Backup semantics let a folder open, to be refused below like the rest;
    // the quality of service keeps a named pipe's server from acting as us.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return errorNumber(GetLastError(), Doing::Reading, path);

    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    int error = 0;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        error = Err::FileAccess;
    else if (!GetFileSizeEx(h, &size))
        error = errorNumber(GetLastError(), Doing::Reading, path);
    if (error) {
        CloseHandle(h);
        return error;
    }
    m_handle = reinterpret_cast<std::intptr_t>(h);
    m_size = size.QuadPart;
    return 0;
}

std::int64_t ReadFile::readAt(std::int64_t offset, void *buffer, std::int64_t n, int &error) const
{
    if (m_handle == -1 || offset < 0) {
        error = Err::FileAccess;
        return 0;
    }
    auto *into = static_cast<char *>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        const auto at = static_cast<std::uint64_t>(offset + done);
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const auto chunk = static_cast<DWORD>(std::min<std::int64_t>(n - done, 1 << 30));
        DWORD got = 0;
        if (!::ReadFile(handleOf(m_handle), into + done, chunk, &got, &where)) {
            const DWORD code = GetLastError();
            if (code != ERROR_HANDLE_EOF)
                error = errorNumber(code, Doing::Reading, {});
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// --- Processes ----------------------------------------------------------------

void leaveParentSession()
{
}

// --- Volumes ------------------------------------------------------------------

std::vector<Volume> mountedVolumes()
{
    NoDiskPrompts quiet;
    std::vector<Volume> volumes;
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (DWORD(1) << i)))
            continue;
        Volume volume;
        volume.root = String{static_cast<Char>(L'A' + i), L':', L'\\'};
        wchar_t label[MAX_PATH + 1];
        if (GetDriveTypeW(volume.root.c_str()) == DRIVE_REMOTE) {
            // A share is named by its connection, as the redirector keeps
            // it ("\\servidor\fotos"): asking the share itself for its label
            // would wait on its server, which may not answer.
            const wchar_t local[] = {volume.root[0], L':', L'\0'};
            DWORD size = MAX_PATH + 1;
            if (WNetGetConnectionW(local, label, &size) == NO_ERROR)
                volume.label = label;
        } else if (GetVolumeInformationW(volume.root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                         nullptr, 0)) {
            volume.label = label;
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

} // namespace lumenaro::native
