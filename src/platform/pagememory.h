#pragma once

#include <cstddef>

namespace lumenaro {

// Backs a block of memory that is about to be written all over (a picture,
// a window's drawing memory) in one call, instead of one page fault per
// 4 KB page at the first write of each: on virtual machines every such fault
// costs microseconds, and a screen-sized block has thousands of pages. The
// parts of the block that cover whole 2 MB huge pages are offered to the
// system as such. A hint only: where the system cannot, nothing happens.
void backMemoryAtOnce(const void *address, std::size_t bytes);

} // namespace lumenaro
