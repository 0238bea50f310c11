// SPDX-License-Identifier: GPL-3.0-or-later
//
// File systems for the tests and the benchmark: a share whose server
// stopped listening, and a share far away.
//
//   nevershare silent MOUNTPOINT LOG   mounts, then reads no request at all
//   nevershare reads  MOUNTPOINT LOG   answers for the folder and its names
//                                      (foto.jpg, fotos/), but never answers
//                                      a read of foto.jpg, a listing of
//                                      fotos/, nor a rename or removal; each
//                                      one left unanswered is written to LOG
//                                      ("READ foto.jpg", "RENAME foto.jpg")
//   nevershare slow MOUNTPOINT LOG SOURCEDIR DELAY_MS
//                                      the folder SOURCEDIR, its files and
//                                      subfolders, with every request answered
//                                      DELAY_MS milliseconds after it came, as
//                                      by a NAS far away; each request is
//                                      written to LOG as it comes ("READ
//                                      fotos/a.jpg 131072 131072": the name
//                                      from the share's top, the offset and
//                                      the size asked for), so that reads
//                                      can be counted
//
// It ends on SIGTERM or SIGKILL like any process; closing its device then
// fails every call still waiting on it, and the mount is left for the
// caller's mount namespace to take away.
#define _GNU_SOURCE // renameat2
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

enum { RootIno = 1, PictureIno = 2, FolderIno = 3 };
static const char PictureName[] = "foto.jpg";
static const char FolderName[] = "fotos";
static int logFd = -1;

static void note(const char *line)
{
    if (logFd >= 0 && write(logFd, line, strlen(line)) < 0)
        perror("nevershare: log");
}

static int attributes(fuse_ino_t ino, struct stat *st)
{
    memset(st, 0, sizeof *st);
    st->st_ino = ino;
    switch (ino) {
    case RootIno:
    case FolderIno:
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    case PictureIno:
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        st->st_size = 4096;
        return 0;
    default:
        return ENOENT;
    }
}

static void doLookup(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    fuse_ino_t ino = 0;
    if (parent == RootIno && strcmp(name, PictureName) == 0)
        ino = PictureIno;
    else if (parent == RootIno && strcmp(name, FolderName) == 0)
        ino = FolderIno;
    if (ino == 0) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct fuse_entry_param entry;
    memset(&entry, 0, sizeof entry);
    entry.ino = ino;
    entry.attr_timeout = 3600.0;
    entry.entry_timeout = 3600.0;
    attributes(ino, &entry.attr);
    fuse_reply_entry(req, &entry);
}

static void doGetattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    (void)fi;
    struct stat st;
    const int err = attributes(ino, &st);
    if (err != 0)
        fuse_reply_err(req, err);
    else
        fuse_reply_attr(req, &st, 3600.0);
}

static size_t addEntry(fuse_req_t req, char *buffer, size_t size, size_t used, const char *name, fuse_ino_t ino,
                       off_t next)
{
    struct stat st;
    attributes(ino, &st);
    return fuse_add_direntry(req, buffer + used, size - used, name, &st, next);
}

static void doReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, struct fuse_file_info *fi)
{
    (void)fi;
    if (ino == FolderIno) {
        note("READDIR fotos\n"); // and no answer, ever
        return;
    }
    if (ino != RootIno) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    char buffer[1024];
    if (size > sizeof buffer)
        size = sizeof buffer;
    size_t used = 0;
    const struct
    {
        const char *name;
        fuse_ino_t ino;
    } entries[] = {{".", RootIno}, {"..", RootIno}, {PictureName, PictureIno}, {FolderName, FolderIno}};
    for (off_t i = off; i < (off_t)(sizeof entries / sizeof entries[0]); ++i) {
        const size_t n = addEntry(req, buffer, size, used, entries[i].name, entries[i].ino, i + 1);
        if (used + n > size)
            break;
        used += n;
    }
    fuse_reply_buf(req, buffer, used);
}

static void doRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, struct fuse_file_info *fi)
{
    (void)req;
    (void)ino;
    (void)size;
    (void)off;
    (void)fi;
    note("READ foto.jpg\n"); // and no answer, ever
}

static void doRename(fuse_req_t req, fuse_ino_t parent, const char *name, fuse_ino_t newparent, const char *newname,
                     unsigned int flags)
{
    (void)req;
    (void)parent;
    (void)newparent;
    (void)newname;
    (void)flags;
    note("RENAME ");
    note(name);
    note("\n"); // and no answer, ever
}

static void doUnlink(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    (void)req;
    (void)parent;
    note("UNLINK ");
    note(name);
    note("\n"); // and no answer, ever
}

// Mounts the file system at `mountpoint` and serves it on this thread; a
// silent one reads no request at all.
static int mountAndServe(char *program, const char *mountpoint, const struct fuse_lowlevel_ops *ops, size_t size,
                         int silent)
{
    char *args[] = {program, "-o", "fsname=nevershare,subtype=nevershare", NULL};
    struct fuse_args fargs = FUSE_ARGS_INIT(3, args);
    struct fuse_session *session = fuse_session_new(&fargs, ops, size, NULL);
    if (!session)
        return 1;
    if (fuse_session_mount(session, mountpoint) != 0) {
        fuse_session_destroy(session);
        return 1;
    }
    if (silent) {
        // Not even the kernel's first request is read: every call waits.
        for (;;)
            pause();
    }
    return fuse_session_loop(session) == 0 ? 0 : 1;
}

// --- The slow share ------------------------------------------------------------
//
// A passthrough to SOURCEDIR. The session's one thread only takes each
// request in and hands it to a thread of its own, which waits until DELAY_MS
// after the request came and then answers it: requests in flight are
// answered concurrently, as by a server far away, and a slow one never
// holds the others.
//
// What the kernel keeps: a file's pages are dropped each time it is opened
// (no keep_cache), so every opening of a picture reads it from the share
// again, while the kernel's read-ahead works as for any file (no
// direct_io). Names and attributes are kept for a second, as an SMB mount
// keeps them by default (actimeo=1); the pages are not checked again before
// each read (no auto_inval_data), which would put a GETATTR in front of
// reads that the program did not ask for.

static long delayMs;
static int sourceFd = -1;
static const double CacheSeconds = 1.0;

// The share's files, each by its source's inode: node i is the share's
// inode i + 1 (the top, FUSE_ROOT_ID, is node 0), with its path from
// SOURCEDIR ("." for the top).
struct Node
{
    dev_t dev;
    ino_t ino;
    char *path;
};
static struct Node *nodes;
static size_t nodeCount, nodeCapacity;
static pthread_mutex_t nodesLock = PTHREAD_MUTEX_INITIALIZER;

static void *allocated(void *memory)
{
    if (!memory) {
        fprintf(stderr, "nevershare: out of memory\n");
        abort();
    }
    return memory;
}

// A copy of the path of an inode given out, to be freed; NULL for another.
static char *pathOf(fuse_ino_t ino)
{
    char *path = NULL;
    pthread_mutex_lock(&nodesLock);
    if (ino >= 1 && ino <= nodeCount)
        path = allocated(strdup(nodes[ino - 1].path));
    pthread_mutex_unlock(&nodesLock);
    return path;
}

static char *joined(const char *folder, const char *name)
{
    if (strcmp(folder, ".") == 0)
        return allocated(strdup(name));
    char *path = allocated(malloc(strlen(folder) + strlen(name) + 2));
    sprintf(path, "%s/%s", folder, name);
    return path;
}

// The share's inode for the file at `path`, one for each source inode; a
// file of several names (hard links) is known by the last one looked up.
static fuse_ino_t nodeFor(const char *path, const struct stat *st)
{
    pthread_mutex_lock(&nodesLock);
    size_t i = 0;
    while (i < nodeCount && !(nodes[i].dev == st->st_dev && nodes[i].ino == st->st_ino))
        ++i;
    if (i == nodeCount) {
        if (nodeCount == nodeCapacity) {
            nodeCapacity = nodeCapacity ? 2 * nodeCapacity : 256;
            nodes = allocated(realloc(nodes, nodeCapacity * sizeof *nodes));
        }
        nodes[i].dev = st->st_dev;
        nodes[i].ino = st->st_ino;
        nodes[i].path = allocated(strdup(path));
        ++nodeCount;
    } else if (strcmp(nodes[i].path, path) != 0) {
        free(nodes[i].path);
        nodes[i].path = allocated(strdup(path));
    }
    pthread_mutex_unlock(&nodesLock);
    return i + 1;
}

// After a rename: the file and, for a folder, everything in it.
static void renamed(const char *from, const char *to)
{
    const size_t length = strlen(from);
    pthread_mutex_lock(&nodesLock);
    for (size_t i = 0; i < nodeCount; ++i) {
        const char *path = nodes[i].path;
        if (strncmp(path, from, length) != 0 || (path[length] != '\0' && path[length] != '/'))
            continue;
        char *moved = allocated(malloc(strlen(to) + strlen(path + length) + 1));
        sprintf(moved, "%s%s", to, path + length);
        free(nodes[i].path);
        nodes[i].path = moved;
    }
    pthread_mutex_unlock(&nodesLock);
}

enum Op { Lookup, Getattr, Setattr, Open, Read, Write, Flush, Release, Fsync, Opendir, Readdir, Releasedir, Statfs,
          Rename, Unlink, Mkdir, Rmdir, Create };
static const char *const OpNames[] = {"LOOKUP",  "GETATTR", "SETATTR", "OPEN",       "READ",   "WRITE",
                                      "FLUSH",   "RELEASE", "FSYNC",   "OPENDIR",    "READDIR", "RELEASEDIR",
                                      "STATFS",  "RENAME",  "UNLINK",  "MKDIR",      "RMDIR",  "CREATE"};

// A request taken in, with what its answer needs: `path` is the file's
// path from SOURCEDIR (for a name in a folder, the name's), `path2` a
// rename's new one.
struct Call
{
    enum Op op;
    fuse_req_t req;
    fuse_ino_t ino;
    struct timespec due;
    char *path, *path2;
    size_t size;
    off_t off;
    struct fuse_file_info fi;
    struct stat attr;
    int toSet;
    mode_t mode;
    unsigned flags;
    char *data;
};

// A folder's names, read whole when it is opened.
struct Listing
{
    size_t count;
    struct Entry
    {
        char *name;
        ino_t ino;
        unsigned char type;
    } *entries;
};

static void replyEntry(fuse_req_t req, const char *path)
{
    struct fuse_entry_param entry;
    memset(&entry, 0, sizeof entry);
    if (fstatat(sourceFd, path, &entry.attr, AT_SYMLINK_NOFOLLOW) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    entry.ino = nodeFor(path, &entry.attr);
    entry.attr.st_ino = entry.ino;
    entry.attr_timeout = CacheSeconds;
    entry.entry_timeout = CacheSeconds;
    fuse_reply_entry(req, &entry);
}

static void replyAttributes(fuse_req_t req, fuse_ino_t ino, const char *path)
{
    struct stat st;
    if (fstatat(sourceFd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    st.st_ino = ino;
    fuse_reply_attr(req, &st, CacheSeconds);
}

static int setAttributes(const struct Call *call)
{
    if ((call->toSet & FUSE_SET_ATTR_MODE) && fchmodat(sourceFd, call->path, call->attr.st_mode & 07777, 0) != 0)
        return errno;
    if (call->toSet & FUSE_SET_ATTR_SIZE) {
        const int fd = call->fi.fh ? (int)call->fi.fh : openat(sourceFd, call->path, O_WRONLY | O_CLOEXEC);
        const int failed = fd < 0 || ftruncate(fd, call->attr.st_size) != 0;
        const int err = errno;
        if (fd >= 0 && !call->fi.fh)
            close(fd);
        if (failed)
            return err;
    }
    if (call->toSet & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME)) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (call->toSet & FUSE_SET_ATTR_ATIME_NOW)
            times[0].tv_nsec = UTIME_NOW;
        else if (call->toSet & FUSE_SET_ATTR_ATIME)
            times[0] = call->attr.st_atim;
        if (call->toSet & FUSE_SET_ATTR_MTIME_NOW)
            times[1].tv_nsec = UTIME_NOW;
        else if (call->toSet & FUSE_SET_ATTR_MTIME)
            times[1] = call->attr.st_mtim;
        if (utimensat(sourceFd, call->path, times, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
    }
    return 0;
}

static struct Listing *listed(const char *path)
{
    const int fd = openat(sourceFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd < 0 ? NULL : fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return NULL;
    }
    struct Listing *listing = allocated(calloc(1, sizeof *listing));
    size_t capacity = 0;
    for (struct dirent *d; (d = readdir(dir));) {
        if (listing->count == capacity) {
            capacity = capacity ? 2 * capacity : 64;
            listing->entries = allocated(realloc(listing->entries, capacity * sizeof *listing->entries));
        }
        struct Entry *entry = &listing->entries[listing->count++];
        entry->name = allocated(strdup(d->d_name));
        entry->ino = d->d_ino;
        entry->type = d->d_type;
    }
    closedir(dir);
    return listing;
}

static void replyNames(fuse_req_t req, const struct Listing *listing, size_t size, off_t off)
{
    char *buffer = allocated(malloc(size ? size : 1));
    size_t used = 0;
    for (size_t i = (size_t)off; i < listing->count; ++i) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = listing->entries[i].ino;
        st.st_mode = (mode_t)DTTOIF(listing->entries[i].type);
        const size_t n = fuse_add_direntry(req, buffer + used, size - used, listing->entries[i].name, &st,
                                           (off_t)(i + 1));
        if (n > size - used)
            break;
        used += n;
    }
    fuse_reply_buf(req, buffer, used);
    free(buffer);
}

static void answer(struct Call *call)
{
    fuse_req_t req = call->req;
    struct fuse_file_info *fi = &call->fi;
    switch (call->op) {
    case Lookup:
        replyEntry(req, call->path);
        break;
    case Getattr:
        replyAttributes(req, call->ino, call->path);
        break;
    case Setattr: {
        const int err = setAttributes(call);
        if (err != 0)
            fuse_reply_err(req, err);
        else
            replyAttributes(req, call->ino, call->path);
        break;
    }
    case Open: {
        const int fd = openat(sourceFd, call->path, (fi->flags & ~(O_CREAT | O_EXCL | O_NOCTTY)) | O_CLOEXEC);
        if (fd < 0) {
            fuse_reply_err(req, errno);
            break;
        }
        fi->fh = (uint64_t)fd;
        fi->keep_cache = 0;
        fi->direct_io = 0;
        if (fuse_reply_open(req, fi) != 0)
            close(fd);
        break;
    }
    case Create: {
        const int fd = openat(sourceFd, call->path, fi->flags | O_CREAT | O_CLOEXEC, call->mode);
        struct fuse_entry_param entry;
        memset(&entry, 0, sizeof entry);
        if (fd < 0 || fstat(fd, &entry.attr) != 0) {
            fuse_reply_err(req, errno);
            if (fd >= 0)
                close(fd);
            break;
        }
        entry.ino = nodeFor(call->path, &entry.attr);
        entry.attr.st_ino = entry.ino;
        entry.attr_timeout = CacheSeconds;
        entry.entry_timeout = CacheSeconds;
        fi->fh = (uint64_t)fd;
        fi->keep_cache = 0;
        fi->direct_io = 0;
        if (fuse_reply_create(req, &entry, fi) != 0)
            close(fd);
        break;
    }
    case Read: {
        char *buffer = allocated(malloc(call->size ? call->size : 1));
        const ssize_t n = pread((int)fi->fh, buffer, call->size, call->off);
        if (n < 0)
            fuse_reply_err(req, errno);
        else
            fuse_reply_buf(req, buffer, (size_t)n);
        free(buffer);
        break;
    }
    case Write: {
        const ssize_t n = pwrite((int)fi->fh, call->data, call->size, call->off);
        if (n < 0)
            fuse_reply_err(req, errno);
        else
            fuse_reply_write(req, (size_t)n);
        break;
    }
    case Flush:
        fuse_reply_err(req, 0);
        break;
    case Release:
        close((int)fi->fh);
        fuse_reply_err(req, 0);
        break;
    case Fsync:
        fuse_reply_err(req, (call->flags ? fdatasync((int)fi->fh) : fsync((int)fi->fh)) != 0 ? errno : 0);
        break;
    case Opendir: {
        struct Listing *listing = listed(call->path);
        if (!listing) {
            fuse_reply_err(req, errno ? errno : EIO);
            break;
        }
        fi->fh = (uint64_t)(uintptr_t)listing;
        if (fuse_reply_open(req, fi) != 0)
            call->op = Releasedir; // freed below, as if released
        break;
    }
    case Readdir:
        replyNames(req, (const struct Listing *)(uintptr_t)fi->fh, call->size, call->off);
        break;
    case Releasedir:
        fuse_reply_err(req, 0);
        break;
    case Statfs: {
        struct statvfs st;
        if (fstatvfs(sourceFd, &st) != 0)
            fuse_reply_err(req, errno);
        else
            fuse_reply_statfs(req, &st);
        break;
    }
    case Rename:
        if (renameat2(sourceFd, call->path, sourceFd, call->path2, call->flags) != 0) {
            fuse_reply_err(req, errno);
        } else {
            if (call->flags & RENAME_EXCHANGE) {
                renamed(call->path, "\n"); // the two exchange their paths
                renamed(call->path2, call->path);
                renamed("\n", call->path2);
            } else {
                renamed(call->path, call->path2);
            }
            fuse_reply_err(req, 0);
        }
        break;
    case Unlink:
    case Rmdir:
        fuse_reply_err(req, unlinkat(sourceFd, call->path, call->op == Rmdir ? AT_REMOVEDIR : 0) != 0 ? errno : 0);
        break;
    case Mkdir:
        if (mkdirat(sourceFd, call->path, call->mode) != 0)
            fuse_reply_err(req, errno);
        else
            replyEntry(req, call->path);
        break;
    }
    if (call->op == Releasedir && fi->fh) {
        struct Listing *listing = (struct Listing *)(uintptr_t)fi->fh;
        for (size_t i = 0; i < listing->count; ++i)
            free(listing->entries[i].name);
        free(listing->entries);
        free(listing);
    }
}

static void *answerWhenDue(void *argument)
{
    struct Call *call = argument;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &call->due, NULL) == EINTR) {
    }
    answer(call);
    free(call->path);
    free(call->path2);
    free(call->data);
    free(call);
    return NULL;
}

// Writes the request to the log and answers it on a thread of its own once
// it is due. `ino` is the file's inode, or with `name` the folder's.
static void later(enum Op op, fuse_req_t req, fuse_ino_t ino, const char *name, struct Call *call)
{
    call->op = op;
    call->req = req;
    call->ino = ino;
    clock_gettime(CLOCK_MONOTONIC, &call->due);
    call->due.tv_sec += delayMs / 1000;
    call->due.tv_nsec += (delayMs % 1000) * 1000000L;
    if (call->due.tv_nsec >= 1000000000L) {
        call->due.tv_sec += 1;
        call->due.tv_nsec -= 1000000000L;
    }
    call->path = pathOf(ino);
    if (!call->path) {
        fuse_reply_err(req, ESTALE);
        free(call->path2);
        free(call->data);
        free(call);
        return;
    }
    if (name) {
        char *path = joined(call->path, name);
        free(call->path);
        call->path = path;
    }
    char line[64];
    if (op == Read || op == Write)
        snprintf(line, sizeof line, " %lld %zu\n", (long long)call->off, call->size);
    else
        snprintf(line, sizeof line, "\n");
    // One write a line: lines of requests taken in at once stay whole.
    char *entry = allocated(malloc(strlen(OpNames[op]) + strlen(call->path) + strlen(line) + 2));
    sprintf(entry, "%s %s%s", OpNames[op], call->path, line);
    note(entry);
    free(entry);

    pthread_t thread;
    if (pthread_create(&thread, NULL, answerWhenDue, call) != 0)
        answerWhenDue(call); // no thread to be had: answered in turn
    else
        pthread_detach(thread);
}

static struct Call *newCall(void)
{
    return allocated(calloc(1, sizeof(struct Call)));
}

static struct Call *withFile(const struct fuse_file_info *fi)
{
    struct Call *call = newCall();
    if (fi)
        call->fi = *fi;
    return call;
}

static void slowLookup(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    later(Lookup, req, parent, name, newCall());
}

static void slowGetattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    (void)fi;
    later(Getattr, req, ino, NULL, newCall());
}

static void slowSetattr(fuse_req_t req, fuse_ino_t ino, struct stat *attr, int toSet, struct fuse_file_info *fi)
{
    struct Call *call = withFile(fi);
    call->attr = *attr;
    call->toSet = toSet;
    later(Setattr, req, ino, NULL, call);
}

static void slowOpen(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    later(Open, req, ino, NULL, withFile(fi));
}

static void slowCreate(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode, struct fuse_file_info *fi)
{
    struct Call *call = withFile(fi);
    call->mode = mode;
    later(Create, req, parent, name, call);
}

static void slowRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, struct fuse_file_info *fi)
{
    struct Call *call = withFile(fi);
    call->size = size;
    call->off = off;
    later(Read, req, ino, NULL, call);
}

static void slowWrite(fuse_req_t req, fuse_ino_t ino, const char *data, size_t size, off_t off,
                      struct fuse_file_info *fi)
{
    struct Call *call = withFile(fi);
    call->data = allocated(malloc(size ? size : 1));
    memcpy(call->data, data, size);
    call->size = size;
    call->off = off;
    later(Write, req, ino, NULL, call);
}

static void slowFlush(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    later(Flush, req, ino, NULL, withFile(fi));
}

static void slowRelease(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    later(Release, req, ino, NULL, withFile(fi));
}

static void slowFsync(fuse_req_t req, fuse_ino_t ino, int dataOnly, struct fuse_file_info *fi)
{
    struct Call *call = withFile(fi);
    call->flags = dataOnly != 0;
    later(Fsync, req, ino, NULL, call);
}

static void slowOpendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    later(Opendir, req, ino, NULL, withFile(fi));
}

static void slowReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, struct fuse_file_info *fi)
{
    struct Call *call = withFile(fi);
    call->size = size;
    call->off = off;
    later(Readdir, req, ino, NULL, call);
}

static void slowReleasedir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
    later(Releasedir, req, ino, NULL, withFile(fi));
}

static void slowStatfs(fuse_req_t req, fuse_ino_t ino)
{
    later(Statfs, req, ino, NULL, newCall());
}

static void slowRename(fuse_req_t req, fuse_ino_t parent, const char *name, fuse_ino_t newparent, const char *newname,
                       unsigned int flags)
{
    struct Call *call = newCall();
    char *folder = pathOf(newparent);
    if (!folder) {
        fuse_reply_err(req, ESTALE);
        free(call);
        return;
    }
    call->path2 = joined(folder, newname);
    free(folder);
    call->flags = flags;
    later(Rename, req, parent, name, call);
}

static void slowUnlink(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    later(Unlink, req, parent, name, newCall());
}

static void slowRmdir(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    later(Rmdir, req, parent, name, newCall());
}

static void slowMkdir(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode)
{
    struct Call *call = newCall();
    call->mode = mode;
    later(Mkdir, req, parent, name, call);
}

static void slowInit(void *userdata, struct fuse_conn_info *conn)
{
    (void)userdata;
    conn->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
}

static int serveSlowly(char *program, const char *mountpoint, const char *log, const char *source, const char *delay)
{
    char *end = NULL;
    delayMs = strtol(delay, &end, 10);
    if (!*delay || *end || delayMs < 0 || delayMs > 3600000) {
        fprintf(stderr, "nevershare: DELAY_MS must be a number of milliseconds, not \"%s\"\n", delay);
        return 2;
    }
    logFd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) {
        perror("nevershare: log");
        return 1;
    }
    struct stat top;
    sourceFd = open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sourceFd < 0 || fstat(sourceFd, &top) != 0) {
        perror("nevershare: source folder");
        return 1;
    }
    nodeFor(".", &top); // FUSE_ROOT_ID

    static const struct fuse_lowlevel_ops ops = {
        .init = slowInit,
        .lookup = slowLookup,
        .getattr = slowGetattr,
        .setattr = slowSetattr,
        .open = slowOpen,
        .create = slowCreate,
        .read = slowRead,
        .write = slowWrite,
        .flush = slowFlush,
        .release = slowRelease,
        .fsync = slowFsync,
        .opendir = slowOpendir,
        .readdir = slowReaddir,
        .releasedir = slowReleasedir,
        .statfs = slowStatfs,
        .rename = slowRename,
        .unlink = slowUnlink,
        .rmdir = slowRmdir,
        .mkdir = slowMkdir,
    };
    // One thread takes the requests in; each is answered on a thread of its own.
    return mountAndServe(program, mountpoint, &ops, sizeof ops, 0);
}

int main(int argc, char **argv)
{
    if (argc == 6 && strcmp(argv[1], "slow") == 0)
        return serveSlowly(argv[0], argv[2], argv[3], argv[4], argv[5]);
    if (argc != 4 || (strcmp(argv[1], "silent") != 0 && strcmp(argv[1], "reads") != 0)) {
        fprintf(stderr, "usage: nevershare silent|reads MOUNTPOINT LOG\n"
                        "       nevershare slow MOUNTPOINT LOG SOURCEDIR DELAY_MS\n");
        return 2;
    }
    const int silent = strcmp(argv[1], "silent") == 0;
    logFd = open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) {
        perror("nevershare: log");
        return 1;
    }

    static const struct fuse_lowlevel_ops ops = {
        .lookup = doLookup,
        .getattr = doGetattr,
        .read = doRead,
        .readdir = doReaddir,
        .rename = doRename,
        .unlink = doUnlink,
    };
    // One thread: a request left unanswered does not hold the others.
    return mountAndServe(argv[0], argv[2], &ops, sizeof ops, silent);
}
