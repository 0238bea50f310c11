// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/pagememory.h"

namespace lumenaro {

// Windows backs memory page by page; the pictures take Qt's own memory.

void backMemoryAtOnce(const void *, std::size_t)
{
}

BackedMemory *allocateBackedMemory(std::size_t)
{
    return nullptr;
}

void releaseBackedMemory(void *handle)
{
    delete static_cast<BackedMemory *>(handle);
}

} // namespace lumenaro
