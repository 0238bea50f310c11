// SPDX-License-Identifier: GPL-3.0-or-later
// Every room a control may use.
#pragma once

#include "platform/errors/runtimeerror.h"
#include "platform/system/files.h"
#include "platform/pictures/picture.h"
#include "platform/runtime/events.h"
#include "platform/controls/program.h"
#include "lumenaro-16.xpm"
