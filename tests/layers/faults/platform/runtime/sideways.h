// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime using the loader.
#pragma once

#include "platform/pictures/picture.h"
