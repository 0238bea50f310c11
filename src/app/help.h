// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/process.h"

namespace lumenaro {

// The command that shows the help page in the desktop's web browser.
ProcessRequest helpCommand();

} // namespace lumenaro
