// SPDX-License-Identifier: GPL-3.0-or-later
// The ground floor reaching up.
#pragma once

#include "platform/system/files.h"
