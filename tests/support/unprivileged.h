// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace lumenaro::test {

// Permissions do not bind root, and the tests often run as root (in
// containers, on build machines). A check that needs them to bind runs there
// in a child of the test program as user and group 65534 ("nobody"), with no
// supplementary groups, in a temporary folder of its own.
//
// True when the process runs as root: the caller then calls
// checkUnprivilegedRun() and ends.
bool needsUnprivilegedRun();

// Runs the current test function, on the current data row, in that child and
// records a failure here unless it passed there. A child that cannot be
// started fails the test under CI=true and skips it elsewhere; a child still
// running as root fails it.
void checkUnprivilegedRun();

} // namespace lumenaro::test

// At the start of a test function whose checks need permissions to bind.
#define LUMENARO_RUN_UNPRIVILEGED_AS_ROOT()                 \
    do {                                                    \
        if (::lumenaro::test::needsUnprivilegedRun()) {     \
            ::lumenaro::test::checkUnprivilegedRun();       \
            return;                                         \
        }                                                   \
    } while (false)
