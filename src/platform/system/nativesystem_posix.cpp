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
#include <sys/statvfs.h>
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

// --- A held file and the trash --------------------------------------------------

namespace {

#ifdef O_PATH
// A folder only walked through, never read: search permission is enough.
constexpr int WalkedFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int WalkedFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
constexpr int HeldFolderFlags = WalkedFolderFlags;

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

// Why a trash folder could not be made, from the error of making it.
Why whyNotMade(int err)
{
    return err == ENOSPC || err == EDQUOT ? Why::TrashFull : Why::TrashNotMade;
}

// Where a file sits: the file system (device) and the mount it is reached
// through. Two mounts of one file system (a bind mount) share the device;
// a rename between them fails all the same.
struct Place
{
    std::uint64_t device = ~std::uint64_t(0);
    std::uint64_t mount = 0; // 0 where the system does not tell mounts apart

    bool sameMount(const Place &other) const
    {
        return device == other.device && (mount == 0 || other.mount == 0 || mount == other.mount);
    }
};

Place placeOf(int fd, const char *name = "")
{
    Place place;
#if defined(__linux__) && defined(STATX_MNT_ID)
    struct statx stx{};
    const int flags = (name[0] == '\0' ? AT_EMPTY_PATH : 0) | AT_SYMLINK_NOFOLLOW;
    if (::statx(fd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &stx) == 0) {
        place.device = std::uint64_t(makedev(stx.stx_dev_major, stx.stx_dev_minor));
        if (stx.stx_mask & STATX_MNT_ID)
            place.mount = stx.stx_mnt_id;
        return place;
    }
#endif
    struct stat st;
    if (::fstatat(fd, name, &st, (name[0] == '\0' ? AT_EMPTY_PATH : 0) | AT_SYMLINK_NOFOLLOW) == 0)
        place.device = std::uint64_t(st.st_dev);
    return place;
}

// A trash: its files/ and info/ folders, or why it cannot be had.
struct Trash
{
    Descriptor files, info;
    Why why = Why::Nothing;
    bool isOpen() const { return files.isOpen() && info.isOpen(); }
};

// The folder `name` in `parent`, made (mode 0700) when it is missing, or
// why it cannot be had. It must be this user's: a folder of another user's
// is never used, nor, with `shared`, anything but the sticky folder a
// volume's shared .Trash is. A link is followed only where `ownLinks` allows
// it and the link is this user's too.
struct TrashFolder
{
    Descriptor fd;
    Why why = Why::Nothing;
};
enum class Links { Refused, OwnFollowed };

TrashFolder trashFolder(int parent, const char *name, Links links, bool shared = false)
{
    TrashFolder out;
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        out.why = whyNotMade(errno);
        return out;
    }
    struct stat st;
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        out.why = Why::TrashNotMade;
        return out;
    }
    const uid_t me = ::geteuid();
    if ((S_ISLNK(st.st_mode) && (links == Links::Refused || st.st_uid != me))
        || (!S_ISLNK(st.st_mode) && !shared && st.st_uid != me)) {
        out.why = Why::TrashUnsafe;
        return out;
    }
    Descriptor fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (S_ISLNK(st.st_mode) ? 0 : O_NOFOLLOW)));
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0) {
        out.why = errno == ENOTDIR || errno == ELOOP ? Why::TrashUnsafe : Why::TrashNotMade;
        return out;
    }
    const bool ours = st.st_uid == me && !shared;
    const bool sticky = shared && (st.st_mode & S_ISVTX);
    if (!ours && !sticky) {
        out.why = Why::TrashUnsafe;
        return out;
    }
    out.fd = std::move(fd);
    return out;
}

Trash openTrash(TrashFolder base)
{
    Trash trash;
    if (!base.fd.isOpen()) {
        trash.why = base.why;
        return trash;
    }
    TrashFolder files = trashFolder(base.fd.get(), "files", Links::OwnFollowed);
    TrashFolder info = trashFolder(base.fd.get(), "info", Links::OwnFollowed);
    trash.why = files.why != Why::Nothing ? files.why : info.why;
    trash.files = std::move(files.fd);
    trash.info = std::move(info.fd);
    return trash;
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

// Where the user's home trash is, or would be once made: the place of its
// nearest folder that exists.
Place homeTrashPlace(std::string folder)
{
    if (folder.empty())
        return {};
    folder += "/Trash";
    for (;;) {
        Descriptor fd(::open(folder.c_str(), WalkedFolderFlags));
        if (fd.isOpen())
            return placeOf(fd.get());
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder.size() <= 1)
            return {};
        folder.resize(slash == 0 ? 1 : slash);
    }
}

// The user's home trash, made where it is missing: <data folder>/Trash.
// The data folder is the user's own path and is followed wherever it
// leads; the trash in it, and its files/ and info/, may be links the user
// made.
Trash homeTrash(const std::string &data)
{
    Trash trash;
    trash.why = Why::NoHome;
    if (data.empty())
        return trash;
    // The data folder and those above it, as a user's session makes them.
    for (size_t slash = data.find('/', 1); slash != std::string::npos; slash = data.find('/', slash + 1))
        ::mkdir(data.substr(0, slash).c_str(), 0700);
    const int made = ::mkdir(data.c_str(), 0700) == 0 ? 0 : errno;
    Descriptor dataFolder(::open(data.c_str(), WalkedFolderFlags));
    if (!dataFolder.isOpen()) {
        if (made == ENOSPC || made == EDQUOT)
            trash.why = Why::TrashFull;
        return trash;
    }
    return openTrash(trashFolder(dataFolder.get(), "Trash", Links::OwnFollowed));
}

// The top of the mount that holds `folder`: up from it while the mount
// stays the same. Folders on the way are walked through, never read, so
// that a parent the user may pass but not list (mode 0711) does not stop it.
Descriptor mountTop(int folder)
{
    Descriptor top(::openat(folder, ".", WalkedFolderFlags));
    if (!top.isOpen())
        return top;
    const Place here = placeOf(top.get());
    for (int steps = 0; steps < 4096; ++steps) {
        Descriptor parent(::openat(top.get(), "..", WalkedFolderFlags));
        struct stat self, up;
        if (!parent.isOpen() || ::fstat(top.get(), &self) != 0 || ::fstat(parent.get(), &up) != 0)
            return Descriptor();
        if (up.st_ino == self.st_ino && up.st_dev == self.st_dev)
            break; // the root
        if (!placeOf(parent.get()).sameMount(here))
            break;
        top = std::move(parent);
    }
    return top;
}

// The trash of the volume whose top is `top`: $topdir/.Trash/$uid when the
// volume has a shared .Trash (a sticky folder, not a link), else
// $topdir/.Trash-$uid, which must be no link and the user's own.
Trash volumeTrash(int top)
{
    const std::string uid = std::to_string(::geteuid());
    struct stat shared;
    if (::fstatat(top, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        TrashFolder sharedTrash = trashFolder(top, ".Trash", Links::Refused, true);
        if (sharedTrash.fd.isOpen()) {
            Trash trash = openTrash(trashFolder(sharedTrash.fd.get(), uid.c_str(), Links::Refused));
            if (trash.isOpen())
                return trash;
        }
    }
    return openTrash(trashFolder(top, (".Trash-" + uid).c_str(), Links::Refused));
}

// The path of an open folder as the system knows it, through /proc; empty
// where it cannot be told.
std::string pathOfFolder(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || size_t(n) >= buffer.size() || buffer[0] != '/')
        return {};
    return std::string(buffer.data(), size_t(n));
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

constexpr char InfoEnding[] = ".trashinfo";

// The n-th name for `name` in a trash: "name", then "name.2.ext", ...; short
// enough that its .trashinfo's name fits in `nameMax` bytes. A long name is
// cut before its ending, never inside a UTF-8 character; the .trashinfo
// keeps the whole path.
std::string trashName(const String &name, std::uint64_t n, size_t nameMax)
{
    const size_t dot = name.rfind('.');
    const bool ending = dot != String::npos && dot != 0 && name.size() - dot <= 16;
    std::string stem = ending ? name.substr(0, dot) : name;
    const std::string tail = (n == 1 ? std::string() : "." + std::to_string(n)) + (ending ? name.substr(dot) : "");
    const size_t room = nameMax - (sizeof InfoEnding - 1);
    if (stem.size() + tail.size() > room) {
        size_t cut = room > tail.size() ? room - tail.size() : 1;
        while (cut > 1 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return stem + tail;
}

// The first number worth trying for `name` in a trash whose info/ folder
// is `info`: 1 when it is free, else one past a taken number whose next is
// free, found by doubling and then halving, so that a trash holding
// thousands of entries of one name costs a few dozen looks, not thousands.
// A number taken meanwhile is skipped by the exclusive creation after it.
std::uint64_t firstFreeNumber(int info, const String &name, size_t nameMax)
{
    const auto taken = [&](std::uint64_t n) {
        struct stat st;
        return ::fstatat(info, (trashName(name, n, nameMax) + InfoEnding).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (!taken(1))
        return 1;
    std::uint64_t low = 1, high = 2; // low is taken
    while (taken(high)) {
        low = high;
        if (high > (std::uint64_t(1) << 60))
            return high + 1;
        high *= 2;
    }
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        (taken(middle) ? low : high) = middle;
    }
    return high;
}

int writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

// Renames `from` in `folder` to `to` in `target`, never over a file there.
// Returns 0 or the error.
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
        return fileErrorNumber(errno); // a file whose folder is gone is gone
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

bool HeldFile::isTheHeldEntry(int folder, const char *name) const
{
    struct stat st;
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && std::uint64_t(st.st_dev) == m_device
        && std::uint64_t(st.st_ino) == m_inode && !S_ISDIR(st.st_mode);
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

// The entry is first renamed aside in its own folder and checked there, so
// that no file renamed into its name between the check and the removal is
// removed in its place: a stranger found aside goes back where it was.
int HeldFile::remove()
{
    if (const int err = stillTheSame(); err != 0)
        return err;
    const int folder = int(m_folder);
    for (unsigned n = 0; n < 1000; ++n) {
        const std::string aside = ".lumenaro-borrando-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        const int err = renameWithoutReplacing(folder, m_name.c_str(), folder, aside.c_str());
        if (err == EEXIST)
            continue;
        if (err == ENOENT)
            return Err::FileNotFound;
        if (err != 0) {
            // A file system that renames nothing: the name itself, checked.
            if (const int again = stillTheSame(); again != 0)
                return again;
            return ::unlinkat(folder, m_name.c_str(), 0) == 0 ? 0 : fileErrorNumber(errno);
        }
        if (!isTheHeldEntry(folder, aside.c_str())) {
            renameWithoutReplacing(folder, aside.c_str(), folder, m_name.c_str());
            return Err::FileNotFound;
        }
        // unlinkat() without AT_REMOVEDIR never removes a folder, and
        // removes a link itself, not its target.
        if (::unlinkat(folder, aside.c_str(), 0) != 0) {
            const int failed = errno;
            renameWithoutReplacing(folder, aside.c_str(), folder, m_name.c_str());
            return fileErrorNumber(failed);
        }
        return 0;
    }
    return Err::FileAccess;
}

// The trash step is our own rather than QFile::moveToTrash(), which goes by
// path: the file is renamed from the held folder and checked once moved, so
// that the trash receives the file that was shown and no other.
// The trash is the freedesktop trash of the user's home for a file on the
// home's own mount, else its volume's ($topdir/.Trash/$uid or
// $topdir/.Trash-$uid, its Path relative to the volume's top), else the
// home trash when it is on the same file system.
Discarded HeldFile::discard()
{
    if (const int err = stillTheSame(); err != 0)
        return {err, Why::Nothing};
    const int folder = int(m_folder);

    // A file that cannot be removed cannot go to a trash either: say so
    // now rather than offer a deletion for good that would fail too.
    struct statvfs volume;
    if (::fstatvfs(folder, &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return {Err::PermissionDenied, Why::ReadOnlyVolume};
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
        return {Err::PermissionDenied, Why::ReadOnlyFolder};

    // The home trash for a file on the home trash's own mount; any other
    // goes to its own volume's trash, and to the home trash only when that
    // cannot be had and the home trash is on the same file system.
    const std::string data = userDataFolder();
    const Place file = placeOf(folder, m_name.c_str());
    const Place home = homeTrashPlace(data);
    Trash trash;
    std::string top; // the volume's top, when its own trash is used
    if (!data.empty() && home.sameMount(file)) {
        trash = homeTrash(data);
    } else {
        const Descriptor volumeTop = mountTop(folder);
        if (volumeTop.isOpen())
            trash = volumeTrash(volumeTop.get());
        else
            trash.why = Why::TrashNotMade;
        if (trash.isOpen()) {
            top = pathOfFolder(volumeTop.get());
        } else if (!data.empty() && home.device == file.device) {
            trash = homeTrash(data);
        }
    }
    if (!trash.isOpen())
        return {0, trash.why == Why::Nothing ? Why::TrashNotMade : trash.why};

    // The home trash keeps absolute paths; a volume's trash keeps them
    // relative to its top, so that the volume can be restored wherever it
    // is mounted next time.
    String original = path();
    if (!top.empty()) {
        const std::string here = pathOfFolder(folder);
        if (top == "/" && here.size() > 1)
            original = joinedPath(here.substr(1), m_name);
        else if (here == top)
            original = m_name;
        else if (here.size() > top.size() && here.compare(0, top.size(), top) == 0 && here[top.size()] == '/')
            original = joinedPath(here.substr(top.size() + 1), m_name);
    }
    const std::string info = "[Trash Info]\nPath=" + escapedPath(original) + "\nDeletionDate=" + localTimeNow() + "\n";

    long nameMax = ::fpathconf(trash.info.get(), _PC_NAME_MAX);
    if (nameMax <= long(sizeof InfoEnding) + 8 || nameMax > 4096)
        nameMax = NAME_MAX;
    // However many files of the same name the trash holds already, a free
    // number is found: each step tries one name no other step used.
    for (std::uint64_t n = firstFreeNumber(trash.info.get(), m_name, size_t(nameMax));; ++n) {
        const std::string name = trashName(m_name, n, size_t(nameMax));
        const std::string infoName = name + InfoEnding;
        // The .trashinfo file, made exclusively, reserves the name.
        Descriptor infoFile(::openat(trash.info.get(), infoName.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen()) {
            if (errno == EEXIST)
                continue;
            return {0, whyNotMade(errno)};
        }
        if (const int err = writeAll(infoFile.get(), info); err != 0) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return {0, whyNotMade(err)};
        }
        const int err = renameWithoutReplacing(folder, m_name.c_str(), trash.files.get(), name.c_str());
        if (err != 0) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            if (err == EEXIST)
                continue;
            if (err == ENOENT)
                return {Err::FileNotFound, Why::Nothing};
            if (err == EXDEV)
                return {0, Why::OtherFileSystem};
            if (err == ENOSPC || err == EDQUOT)
                return {0, Why::TrashFull};
            if (err == EBUSY || err == ETXTBSY)
                return {Err::PermissionDenied, Why::InUse};
            if (err == EACCES || err == EROFS)
                return {Err::PermissionDenied, Why::ReadOnlyFolder};
            return {fileErrorNumber(err), Why::Nothing};
        }
        // What was moved is checked in the trash: a stranger renamed into
        // the name after the check above goes back where it was.
        if (!isTheHeldEntry(trash.files.get(), name.c_str())) {
            if (renameWithoutReplacing(trash.files.get(), name.c_str(), folder, m_name.c_str()) == 0)
                ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return {Err::FileNotFound, Why::Nothing};
        }
        return {0, Why::Nothing};
    }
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
