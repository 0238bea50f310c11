// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <optional>

namespace lumenaro {

// The two options a desktop program answers without a display: --help
// prints the usage (in Spanish), --version prints "Lumenaro 2.0", both to
// `out`. The first of them among the arguments decides; the answer is the
// exit status (0, or 1 when `out` cannot be written). Any other command
// line gives no answer and goes to Qt as before.
std::optional<int> answerCommandLine(int argc, const char *const argv[], std::FILE *out);

} // namespace lumenaro
