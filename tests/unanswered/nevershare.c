// SPDX-License-Identifier: GPL-3.0-or-later
//
// A file system that never answers, for the tests: a share whose server
// stopped listening.
//
//   nevershare silent MOUNTPOINT LOG   mounts, then reads no request at all
//   nevershare reads  MOUNTPOINT LOG   answers for the folder and its names
//                                      (foto.jpg, fotos/), but never answers
//                                      a read of foto.jpg, a listing of
//                                      fotos/, nor a rename or removal; each
//                                      one left unanswered is written to LOG
//                                      ("READ foto.jpg", "RENAME foto.jpg")
//
// It ends on SIGTERM or SIGKILL like any process; closing its device then
// fails every call still waiting on it, and the mount is left for the
// caller's mount namespace to take away.
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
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

int main(int argc, char **argv)
{
    if (argc != 4 || (strcmp(argv[1], "silent") != 0 && strcmp(argv[1], "reads") != 0)) {
        fprintf(stderr, "usage: nevershare silent|reads MOUNTPOINT LOG\n");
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
    char *args[] = {argv[0], "-o", "fsname=nevershare,subtype=nevershare", NULL};
    struct fuse_args fargs = FUSE_ARGS_INIT(3, args);
    struct fuse_session *session = fuse_session_new(&fargs, &ops, sizeof ops, NULL);
    if (!session)
        return 1;
    if (fuse_session_mount(session, argv[2]) != 0) {
        fuse_session_destroy(session);
        return 1;
    }
    if (silent) {
        // Not even the kernel's first request is read: every call waits.
        for (;;)
            pause();
    }
    // One thread: a request left unanswered does not hold the others.
    return fuse_session_loop(session) == 0 ? 0 : 1;
}
