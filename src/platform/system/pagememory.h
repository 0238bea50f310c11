// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace lumenaro {

// Backs a block of memory that is about to be written all over (a picture,
// a folder's names) in one call, instead of one page fault per
// 4 KB page at the first write of each: on virtual machines every such fault
// costs microseconds, and a screen-sized block has thousands of pages. The
// parts of the block that cover whole 2 MB huge pages are offered to the
// system as such. A hint only: where the system cannot, nothing happens.
// With LUMENARO_NO_PAGEMEMORY=1 in the environment nothing happens either and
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

// Hands out memory as std::allocator does, and backs a block of a megabyte
// or more at once (backMemoryAtOnce) rather than one page fault at a time as
// the block is first written.
template <typename T>
struct BackedAllocator
{
    using value_type = T;
    BackedAllocator() = default;
    template <typename U>
    BackedAllocator(const BackedAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        T *p = std::allocator<T>().allocate(n);
        if (n * sizeof(T) >= (1u << 20))
            backMemoryAtOnce(p, n * sizeof(T));
        return p;
    }
    void deallocate(T *p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    template <typename U>
    bool operator==(const BackedAllocator<U> &) const noexcept
    {
        return true;
    }
};
template <typename T>
using BackedVector = std::vector<T, BackedAllocator<T>>;

} // namespace lumenaro
