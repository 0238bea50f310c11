// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace lumenaro {

// Backs a block of memory that is about to be written all over (a picture)
// in one call, instead of one page fault per 4 KB page at the first write
// of each: on virtual machines every such fault costs microseconds, and a
// screen-sized block has thousands of pages. The parts of the block that
// cover whole 2 MB huge pages are offered to the system as such. A hint
// only: where the system cannot, nothing happens. With
// LUMENARO_NO_PAGEMEMORY=1 in the environment nothing happens either and
// allocateBackedMemory() gives null, as where the system has no such call.
void backMemoryAtOnce(const void *address, std::size_t bytes);

// A block of at least `bytes` taken straight from the system and backed at
// once as above; from 2 MB on it starts on a huge page boundary and spans
// whole huge pages, so that all of it can lie on huge pages. Null where the
// system has no such call or the memory cannot be had. Freed with
// releaseBackedMemory(handle), whose signature suits QImage's cleanup.
struct BackedMemory
{
    void *address;
    std::size_t length;
};
BackedMemory *allocateBackedMemory(std::size_t bytes);
void releaseBackedMemory(void *handle);

} // namespace lumenaro
