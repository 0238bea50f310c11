// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/files.h"

#include "platform/system/filenames.h"
#include "platform/system/folderscan.h"
#include "platform/system/nativesystem.h"
#include "platform/runtime/runtimeerror.h"

namespace lumenaro {

void deleteFile(const QString &path)
{
    // A listing read before would still show the file.
    withdrawFiles();
    forgetKeptFiles();
    if (const int err = native::deleteOneFile(toNative(path)); err != 0)
        raiseError(err);
}

} // namespace lumenaro
