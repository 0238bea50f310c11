// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/nativesystem.h"

#include "platform/runtime/errornumbers.h"
#include "platform/system/mountinfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

namespace lumenaro::native {

namespace {

// --- Error numbers ----------------------------------------------------------------

int fileErrorNumber(int err)
{
    switch (err) {
    case ENOENT: return Err::FileNotFound;
    case ENOTDIR: return Err::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY: return Err::PermissionDenied;
    case ENOMEM: return Err::OutOfMemory;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return Err::DeviceUnavailable;
    default: return Err::FileAccess;
    }
}

int folderErrorNumber(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return Err::PathNotFound;
    case EACCES:
    case EPERM: return Err::PermissionDenied;
    default: return fileErrorNumber(err) == Err::DeviceUnavailable ? Err::DeviceUnavailable : Err::FileAccess;
    }
}

// A name that cannot be opened because it does not exist: is it the file
// that is missing, or a folder on the way to it?
int missingNumber(const String &path)
{
    const size_t slash = path.rfind('/');
    if (slash == String::npos || slash == 0)
        return Err::FileNotFound; // in the current folder or in the root
    struct stat st;
    if (::stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Err::PathNotFound;
    return Err::FileNotFound;
}

Kind kindFromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::File;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISLNK(mode))
        return Kind::Link;
    return Kind::Other; // devices, pipes and sockets
}

// What an entry that the listing calls a link, or does not type, leads to.
// `folder` points at the open folder's descriptor.
Kind followEntry(const void *folder, StringView name)
{
    const int fd = *static_cast<const int *>(folder);
    const String n(name);
    struct stat st;
    if (::fstatat(fd, n.c_str(), &st, 0) == 0)
        return kindFromMode(st.st_mode);
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return Kind::File; // leads nowhere
    return Kind::Other;
}

} // namespace

Kind pathKind(const String &path)
{
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return Kind::Missing;
    return kindFromMode(st.st_mode);
}

// --- Folders --------------------------------------------------------------------

namespace {

// Visits one entry as the system gave it, unless it is "." or "..".
template <typename Entry>
void visitEntry(const Entry &entry, const int &fd, const std::function<void(const FolderEntry &)> &visit)
{
    const char *name = entry.d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        return;
    Kind kind = Kind::Other;
    switch (entry.d_type) {
    case DT_REG: kind = Kind::File; break;
    case DT_DIR: kind = Kind::Folder; break;
    case DT_LNK:
    case DT_UNKNOWN: kind = Kind::Link; break;
    default: break;
    }
    visit(FolderEntry(StringView(name, std::strlen(name)), kind, followEntry, &fd));
}

} // namespace

#ifdef __linux__

int listFolder(const String &folder, const std::function<void(const FolderEntry &)> &visit)
{
    // The entries come straight from getdents64(), a buffer at a time;
    // readdir() would hand them out one call each, a tenth of the time a
    // folder takes to read.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return folderErrorNumber(errno);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return folderErrorNumber(errno);
        }
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            visitEntry(*entry, fd, visit);
        }
    }
}

#else

int listFolder(const String &folder, const std::function<void(const FolderEntry &)> &visit)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return folderErrorNumber(errno);
    const std::unique_ptr<DIR, int (*)(DIR *)> closer(dir, ::closedir);
    const int fd = ::dirfd(dir);
    for (;;) {
        // readdir() tells the end of the folder from a failure only by errno.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            const int err = errno;
            return err == 0 ? 0 : folderErrorNumber(err);
        }
        visitEntry(*entry, fd, visit);
    }
}

#endif

String currentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return String(buffer.data());
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

// --- Watching a folder ----------------------------------------------------------

#ifdef __linux__

namespace {

// File systems whose every change passes through this machine's kernel, so
// that inotify sees it. Network and FUSE file systems are left out (another
// machine or a user-space server can change them unseen), and so is
// overlayfs, whose lower layers can change underneath it.
bool reportsEveryChange(int handle)
{
    struct statfs fs;
    if (::fstatfs(handle, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0xCA451A4E:  // bcachefs
    case 0x2FC12FC1:  // zfs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
    case 0x4D44:      // vfat
    case 0x2011BAB0:  // exfat
    case 0x7366746E:  // ntfs3
        return true;
    default:
        return false;
    }
}

} // namespace

FolderWatch::~FolderWatch()
{
    stop();
}

bool FolderWatch::start(const String &folder)
{
    stop();
    if (folder.empty() || folder.find('\0') != String::npos)
        return false;
    const int folderHandle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle < 0)
        return false;
    struct stat st;
    const bool local = ::fstat(folderHandle, &st) == 0 && reportsEveryChange(folderHandle);
    ::close(folderHandle);
    if (!local)
        return false;
    m_handle = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_handle < 0)
        return false;
    constexpr std::uint32_t changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
                                      | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_ONLYDIR;
    if (::inotify_add_watch(m_handle, folder.c_str(), changes) < 0) {
        stop();
        return false;
    }
    m_folder = folder;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_changed = false;
    // Replaced between the look above and the watch: no list can be kept.
    if (!unchanged()) {
        stop();
        return false;
    }
    return true;
}

bool FolderWatch::unchanged()
{
    if (m_handle < 0 || m_changed)
        return false;
    // Any event at all, the queue's overflow included, is a change.
    alignas(struct inotify_event) char events[4096];
    const ssize_t n = ::read(m_handle, events, sizeof events);
    if (n != 0 && !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
        m_changed = true;
    struct stat st;
    if (::stat(m_folder.c_str(), &st) != 0 || std::uint64_t(st.st_dev) != m_device
        || std::uint64_t(st.st_ino) != m_inode)
        m_changed = true;
    return !m_changed;
}

void FolderWatch::stop()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
    m_folder.clear();
    m_changed = false;
}

#else

FolderWatch::~FolderWatch() = default;

bool FolderWatch::start(const String &)
{
    return false;
}

bool FolderWatch::unchanged()
{
    return false;
}

void FolderWatch::stop()
{
}

#endif

// --- Files ----------------------------------------------------------------------

int deleteOneFile(const String &path)
{
    if (path.empty() || path.find('\0') != String::npos)
        return Err::FileAccess;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return fileErrorNumber(errno);
    if (S_ISDIR(st.st_mode))
        return Err::FileAccess;
    // unlink() never removes a folder and removes a link itself, not its target.
    if (::unlink(path.c_str()) != 0)
        return fileErrorNumber(errno);
    return 0;
}

ReadFile::~ReadFile()
{
    close();
}

void ReadFile::close()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
    m_handle = -1;
    m_size = 0;
}

int ReadFile::open(const String &path)
{
    close();
    if (path.empty() || path.find('\0') != String::npos)
        return Err::FileAccess;
    // Non-blocking so that a FIFO cannot hang the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        return err == ENOENT ? missingNumber(path) : fileErrorNumber(err);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fileErrorNumber(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Err::FileAccess; // a folder, a device or a pipe
    }
    m_handle = fd;
    m_size = std::int64_t(st.st_size);
    return 0;
}

std::int64_t ReadFile::readAt(std::int64_t offset, void *buffer, std::int64_t n, int &error) const
{
    auto *out = static_cast<unsigned char *>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(int(m_handle), out + done, size_t(n - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = fileErrorNumber(errno);
            break;
        }
        if (got == 0)
            break; // the end, or the file became shorter while we read it
        done += got;
    }
    return done;
}

// --- Volumes --------------------------------------------------------------------

namespace {

std::string readWholeFile(const char *path)
{
    std::string out;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return out;
}

std::string deviceNumberText(dev_t device)
{
    return std::to_string(major(device)) + ':' + std::to_string(minor(device));
}

// Labels by device number and by the device's path, from the names udev
// gives the labelled devices.
std::map<std::string, std::string> systemLabels()
{
    std::map<std::string, std::string> labels;
    const std::string folder = "/dev/disk/by-label";
    listFolder(folder, [&labels, &folder](const FolderEntry &entry) {
        const std::string link = folder + '/' + std::string(entry.name);
        const std::string label = decodeLabelName(entry.name);
        struct stat st;
        if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            labels.emplace(deviceNumberText(st.st_rdev), label);
        if (char *real = ::realpath(link.c_str(), nullptr)) {
            labels.emplace(real, label);
            std::free(real);
        }
    });
    return labels;
}

bool isFolderOnDisk(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::vector<Volume> mountedVolumes()
{
    return volumesFromMountInfo(readWholeFile("/proc/self/mountinfo"), systemLabels(), isFolderOnDisk);
}

} // namespace lumenaro::native
