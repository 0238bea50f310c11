// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/programarguments.h"

#include "platform/system/filenames.h"

namespace lumenaro {

// argv already holds the argument's raw bytes here, so they convert directly as native text.
QString programArgumentPath(int place, const char *const argv[])
{
    return fromNative(native::StringView(argv[place]));
}

} // namespace lumenaro
