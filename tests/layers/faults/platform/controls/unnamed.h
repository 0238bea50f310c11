// SPDX-License-Identifier: GPL-3.0-or-later
// An include that does not name its room.
#pragma once

#include "program.h"
