// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

// Every start goes through runProgram, and its result is the exit status.
int main(int argc, char *argv[])
{
    return lumenaro::runProgram(argc, argv);
}
