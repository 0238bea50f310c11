// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/pagememory.h"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace lumenaro {

namespace {

// LUMENARO_NO_PAGEMEMORY=1 turns all of this off, so that the benchmark can
// measure what it is worth.
bool switchedOff()
{
    // Read from the environment once, on the first call, and kept for the rest of the process.
    static const bool off = [] {
        const char *value = std::getenv("LUMENARO_NO_PAGEMEMORY");
        // Any non-empty value other than "0" switches it off: "1" or "yes" does, while "0" or an
        // empty value leaves it on.
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return off;
}

constexpr quintptr PageBytes = 4096;
constexpr quintptr HugePageBytes = 2 * 1024 * 1024;
} // namespace

void backMemoryAtOnce(const void *address, std::size_t bytes)
{
    if (switchedOff())
        return;
    const auto start = reinterpret_cast<quintptr>(address);
    const quintptr end = start + bytes;

#ifdef MADV_HUGEPAGE
    // The start rounds up and the end rounds down, so only whole 2 MB spans inside the block are
    // advised. For example, start 0x201000 with 4 MB gives 0x400000 to 0x600000, which is one huge
    // page.
    const quintptr hugeStart = (start + HugePageBytes - 1) & ~(HugePageBytes - 1);
    const quintptr hugeEnd = end & ~(HugePageBytes - 1);
    if (hugeEnd > hugeStart)
        ::madvise(reinterpret_cast<void *>(hugeStart), size_t(hugeEnd - hugeStart), MADV_HUGEPAGE);
#endif

#ifdef MADV_POPULATE_WRITE
    // Whole pages only: the first and last may be shared with other data,
    // which populating leaves as it is anyway.
    const quintptr pageStart = start & ~(PageBytes - 1);
    // Here the block rounds outward instead, since madvise needs a page-aligned start.
    const quintptr pageEnd = (end + PageBytes - 1) & ~(PageBytes - 1);
    if (pageEnd > pageStart)
        ::madvise(reinterpret_cast<void *>(pageStart), size_t(pageEnd - pageStart), MADV_POPULATE_WRITE);
#endif
}

BackedMemory *allocateBackedMemory(std::size_t bytes)
{
    if (switchedOff())
        return nullptr;
    const bool huge = bytes >= HugePageBytes;
    // Sizes from 2 MB on round up to whole huge pages. For example, 3 MB gives length 4 MB, and
    // reserved is then 6 MB.
    const size_t length = huge ? (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes : bytes;
    const size_t reserved = huge ? length + HugePageBytes : length; // room to align the start
    void *raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto *start = static_cast<char *>(raw);
    if (huge) {
        const auto rawAddress = reinterpret_cast<quintptr>(raw);
        // The unaligned head and the unused tail are unmapped, so exactly `length` bytes stay
        // mapped from a 2 MB boundary.
        const quintptr aligned = (rawAddress + HugePageBytes - 1) & ~(HugePageBytes - 1);
        const size_t before = size_t(aligned - rawAddress);
        if (before > 0)
            ::munmap(start, before);
        const size_t after = reserved - before - length;
        if (after > 0)
            ::munmap(start + before + length, after);
        start += before;
    }
    backMemoryAtOnce(start, length);
    // releaseBackedMemory unmaps exactly this address and length, then deletes the struct.
    return new BackedMemory{start, length};
}

void releaseBackedMemory(void *handle)
{
    const auto *memory = static_cast<BackedMemory *>(handle);
    ::munmap(memory->address, memory->length);
    delete memory;
}

} // namespace lumenaro
