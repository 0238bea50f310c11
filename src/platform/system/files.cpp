// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/files.h"

#include "platform/system/filenames.h"
#include "platform/runtime/runtimeerror.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lumenaro {

void deleteFile(const QString &path)
{
    if (path.isEmpty())
        raiseError(Err::FileAccess);
    const QByteArray native = nativePath(path);
#ifdef Q_OS_WIN
    struct _stat st;
    if (::_stat(native.constData(), &st) != 0)
        raiseError(errorNumberFromErrno(errno));
    if (st.st_mode & _S_IFDIR)
        raiseError(Err::FileAccess);
    if (std::remove(native.constData()) != 0)
        raiseError(errorNumberFromErrno(errno));
#else
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        const int err = errno;
        raiseError(err == ENOTDIR ? Err::PathNotFound : errorNumberFromErrno(err));
    }
    if (S_ISDIR(st.st_mode))
        raiseError(Err::FileAccess);
    // unlink() never removes a folder and removes a link itself, not its target.
    if (::unlink(native.constData()) != 0)
        raiseError(errorNumberFromErrno(errno));
#endif
}

} // namespace lumenaro
