// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/namelist.h"

namespace lumenaro {

// Sorts names the way the lists show them: by case-folded text, then by the
// bytes of the name so that the order never depends on the input order.
void sortNames(NameList &names);

} // namespace lumenaro
