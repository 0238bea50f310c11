// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumenaro {

// The program argument at `place` in main()'s argv, as a path (filenames.h):
// on Linux its bytes whatever they are, on Windows the system's own UTF-16
// text of that argument, which argv only holds in the ANSI code page.
QString programArgumentPath(int place, const char *const argv[]);

} // namespace lumenaro
