// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/programarguments.h"

#include "platform/system/filenames.h"

#include <windows.h>
#include <shellapi.h>

namespace lumenaro {

QString programArgumentPath(int place, const char *const argv[])
{
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    QString path;
    // When the wide command line cannot be split, or holds fewer than place + 1 arguments, argv's
    // ANSI text is decoded through the local code page instead.
    if (wide && place < count)
        path = fromNative(native::StringView(wide[place]));
    else
        path = QString::fromLocal8Bit(argv[place]);
    LocalFree(wide);
    return path;
}

} // namespace lumenaro
