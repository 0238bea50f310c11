// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <optional>
#include <vector>

namespace lumenaro {

// The two options a desktop program answers without a display: --help (or
// -h) prints the usage (in Spanish), --version prints "Lumenaro 2.0", both
// to `out`. The first of them among the options decides; the answer is the
// exit status (0, or 1 when `out` cannot be written). Any other command
// line gives no answer and goes to Qt as before.
std::optional<int> answerCommandLine(int argc, const char *const argv[], std::FILE *out);

// The options end at "--": this is its place in argv, or argc. Only the
// arguments before it go to Qt.
int endOfOptions(int argc, const char *const argv[]);

// The place in argv of the picture to open, 0 for none: the argument after
// "--", whatever it starts with, or else the first argument that Qt left
// (`leftByQt`, places in argv) and that does not start with '-'.
int pictureArgument(int argc, const char *const argv[], const std::vector<int> &leftByQt);

} // namespace lumenaro
