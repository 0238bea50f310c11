// SPDX-License-Identifier: GPL-3.0-or-later
// A control using the program.
#pragma once

#include "app/program.h"
