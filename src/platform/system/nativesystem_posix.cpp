// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/nativesystem.h"

#include "platform/errors/errornumbers.h"
#include "platform/system/mountinfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
void visitEntry(const dirent &entry, const int &fd, const std::function<void(const FolderEntry &)> &visit)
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

// --- A held file and the trash --------------------------------------------------

namespace {

#ifdef O_PATH
constexpr int HeldFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int HeldFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// An open descriptor, closed when it goes.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The folder `name` in `parent`, made (mode 0700) when it is missing; never a
// link, and only a folder of this user's or, with `sharedSticky`, the shared
// sticky folder a volume's .Trash may be.
Descriptor trashFolder(int parent, const char *name, bool sharedSticky = false)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return Descriptor();
    Descriptor fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0)
        return Descriptor();
    const bool ours = st.st_uid == ::geteuid();
    const bool sticky = sharedSticky && (st.st_mode & S_ISVTX);
    return ours || sticky ? std::move(fd) : Descriptor();
}

// A trash: its files/ and info/ folders.
struct Trash
{
    Descriptor files, info;
    bool isOpen() const { return files.isOpen() && info.isOpen(); }
};

Trash openTrash(Descriptor base)
{
    Trash trash;
    if (base.isOpen()) {
        trash.files = trashFolder(base.get(), "files");
        trash.info = trashFolder(base.get(), "info");
    }
    return trash;
}

std::uint64_t deviceOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? std::uint64_t(st.st_dev) : ~std::uint64_t(0);
}

// The user's data folder, $XDG_DATA_HOME or ~/.local/share; empty when
// neither can be told.
std::string userDataFolder()
{
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/share";
    return {};
}

// The device the user's data folder is on, or would be on once made: that
// of the nearest folder on its way that exists.
std::uint64_t userDataDevice(std::string folder)
{
    struct stat st;
    for (;;) {
        if (!folder.empty() && ::stat(folder.c_str(), &st) == 0)
            return std::uint64_t(st.st_dev);
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder.size() <= 1)
            return ~std::uint64_t(0);
        folder.resize(slash == 0 ? 1 : slash);
    }
}

// The user's home trash, made where it is missing: <data folder>/Trash.
Trash homeTrash(const std::string &data)
{
    if (data.empty())
        return {};
    // The data folder and those above it, as a user's session makes them.
    for (size_t slash = data.find('/', 1); slash != std::string::npos; slash = data.find('/', slash + 1))
        ::mkdir(data.substr(0, slash).c_str(), 0700);
    ::mkdir(data.c_str(), 0700);
    Descriptor dataFolder(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dataFolder.isOpen())
        return {};
    return openTrash(trashFolder(dataFolder.get(), "Trash"));
}

// The trash of the volume that holds `folder`: $topdir/.Trash/$uid when the
// volume has a shared .Trash (a sticky folder, not a link), else
// $topdir/.Trash-$uid. $topdir is found by going up from the folder while
// the device stays the same.
Trash volumeTrash(int folder)
{
    Descriptor top(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isOpen())
        return {};
    const std::uint64_t device = deviceOf(top.get());
    for (int steps = 0; steps < 4096; ++steps) {
        Descriptor parent(::openat(top.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat here, up;
        if (!parent.isOpen() || ::fstat(top.get(), &here) != 0 || ::fstat(parent.get(), &up) != 0)
            return {};
        if (std::uint64_t(up.st_dev) != device || (up.st_ino == here.st_ino && up.st_dev == here.st_dev))
            break;
        top = std::move(parent);
    }
    const std::string uid = std::to_string(::geteuid());
    struct stat shared;
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        Descriptor sharedTrash = trashFolder(top.get(), ".Trash", true);
        if (sharedTrash.isOpen()) {
            Trash trash = openTrash(trashFolder(sharedTrash.get(), uid.c_str()));
            if (trash.isOpen())
                return trash;
        }
    }
    return openTrash(trashFolder(top.get(), (".Trash-" + uid).c_str()));
}

// A path as a .trashinfo file gives it: bytes other than letters, digits,
// "/" and "-_.~" as %XX.
std::string escapedPath(const String &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-'
            || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (::localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The n-th name for `name` in a trash: "name", then "name.2.ext", ...
std::string trashName(const String &name, int n)
{
    if (n == 1)
        return name;
    const size_t dot = name.rfind('.');
    if (dot == String::npos || dot == 0)
        return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Renames `from` in `folder` to `to` in `target`, never over a file there.
int renameWithoutReplacing(int folder, const char *from, int target, const char *to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(folder, from, target, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // Where the file system cannot refuse by itself: the name was reserved
    // by its .trashinfo, made exclusively, and is checked once more.
    struct stat st;
    if (::fstatat(target, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, target, to) == 0 ? 0 : errno;
}

} // namespace

HeldFile::~HeldFile()
{
    release();
}

void HeldFile::release()
{
    if (m_folder != NoFolder)
        ::close(int(m_folder));
    m_folder = NoFolder;
    m_folderPath.clear();
    m_name.clear();
}

int HeldFile::take(const String &folder, const String &name)
{
    release();
    if (folder.empty() || name.empty() || folder.find('\0') != String::npos || name.find('\0') != String::npos
        || name.find('/') != String::npos || name == "." || name == "..")
        return Err::FileAccess;
    // The folder itself, not what a link in its place would lead to; a
    // folder the person opened through a link is that link's folder.
    int fd = ::open(folder.c_str(), HeldFolderFlags | O_NOFOLLOW);
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
        struct stat st;
        if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            fd = ::open(folder.c_str(), HeldFolderFlags);
        else
            errno = ENOTDIR;
    }
    if (fd < 0)
        return fileErrorNumber(errno); // as deleteOneFile(): a file whose folder is gone is gone
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        ::close(fd);
        return fileErrorNumber(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Err::FileAccess;
    }
    m_folder = fd;
    m_folderPath = folder;
    m_name = name;
    m_device = std::uint64_t(st.st_dev);
    m_inode = std::uint64_t(st.st_ino);
    return 0;
}

int HeldFile::stillTheSame() const
{
    if (m_folder == NoFolder)
        return Err::FileNotFound;
    struct stat st;
    if (::fstatat(int(m_folder), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fileErrorNumber(errno);
    if (std::uint64_t(st.st_dev) != m_device || std::uint64_t(st.st_ino) != m_inode)
        return Err::FileNotFound; // another file under the name: the one held is gone
    return S_ISDIR(st.st_mode) ? Err::FileAccess : 0;
}

int HeldFile::remove()
{
    if (const int err = stillTheSame(); err != 0)
        return err;
    // unlinkat() without AT_REMOVEDIR never removes a folder, and removes a
    // link itself, not its target.
    if (::unlinkat(int(m_folder), m_name.c_str(), 0) != 0)
        return fileErrorNumber(errno);
    return 0;
}

// The trash step is our own rather than QFile::moveToTrash(), which goes by
// path: a rename from the held folder moves the file that was checked, not
// whatever the path names by then.
int HeldFile::discard()
{
    if (const int err = stillTheSame(); err != 0)
        return err;
    const int folder = int(m_folder);
    // A file on the volume of the user's data goes to the home trash, any
    // other to its own volume's trash.
    const std::string data = userDataFolder();
    Trash trash = userDataDevice(data) == deviceOf(folder) ? homeTrash(data) : volumeTrash(folder);
    if (!trash.isOpen() || deviceOf(trash.files.get()) != deviceOf(folder))
        return remove(); // no trash can be had here: the deletion was confirmed

    const std::string info = "[Trash Info]\nPath=" + escapedPath(path()) + "\nDeletionDate=" + localTimeNow() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string name = trashName(m_name, n);
        const std::string infoName = name + ".trashinfo";
        // The .trashinfo file, made exclusively, reserves the name.
        Descriptor infoFile(::openat(trash.info.get(), infoName.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen()) {
            if (errno == EEXIST)
                continue;
            return remove();
        }
        if (!writeAll(infoFile.get(), info)) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return remove();
        }
        if (const int err = stillTheSame(); err != 0) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return err;
        }
        const int err = renameWithoutReplacing(folder, m_name.c_str(), trash.files.get(), name.c_str());
        if (err == 0)
            return 0;
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        if (err == EEXIST)
            continue;
        if (err == EXDEV)
            return remove();
        return fileErrorNumber(err);
    }
    return remove();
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
    // What the path leads to is looked at before it is opened: opening a
    // device may do something of its own (rewind a tape, hang up a line).
    struct stat named;
    if (::stat(path.c_str(), &named) != 0) {
        const int err = errno;
        return err == ENOENT ? missingNumber(path) : fileErrorNumber(err);
    }
    if (!S_ISREG(named.st_mode))
        return Err::FileAccess; // a folder, a device or a pipe
    // Non-blocking, and never taking a terminal, should a device have been
    // put in the file's place since.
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
    if (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
        ::close(fd);
        return Err::FileAccess; // not the file that was looked at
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

// --- Processes ----------------------------------------------------------------

void leaveParentSession()
{
    ::setsid();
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

} // namespace

std::vector<Volume> mountedVolumes()
{
    // The mount table and the labels udev gives the devices: the volumes
    // themselves are not touched.
    return volumesFromMountInfo(readWholeFile("/proc/self/mountinfo"), systemLabels());
}

} // namespace lumenaro::native
