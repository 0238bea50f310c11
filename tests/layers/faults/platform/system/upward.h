// SPDX-License-Identifier: GPL-3.0-or-later
// The system room reaching up.
#pragma once

#include "platform/controls/controls.h"
