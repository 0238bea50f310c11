// SPDX-License-Identifier: GPL-3.0-or-later
// The loader using the runtime.
#pragma once

#include "platform/runtime/events.h"
