#include "pagememory.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace lumenaro {

void backMemoryAtOnce(const void *address, std::size_t bytes)
{
#ifdef Q_OS_LINUX
    constexpr quintptr PageBytes = 4096;
    constexpr quintptr HugePageBytes = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<quintptr>(address);
    const quintptr end = start + bytes;

    const quintptr hugeStart = (start + HugePageBytes - 1) & ~(HugePageBytes - 1);
    const quintptr hugeEnd = end & ~(HugePageBytes - 1);
    if (hugeEnd > hugeStart)
        ::madvise(reinterpret_cast<void *>(hugeStart), size_t(hugeEnd - hugeStart), MADV_HUGEPAGE);

#ifdef MADV_POPULATE_WRITE
    // Whole pages only: the first and last may be shared with other data,
    // which populating leaves as it is anyway.
    const quintptr pageStart = start & ~(PageBytes - 1);
    const quintptr pageEnd = (end + PageBytes - 1) & ~(PageBytes - 1);
    if (pageEnd > pageStart)
        ::madvise(reinterpret_cast<void *>(pageStart), size_t(pageEnd - pageStart), MADV_POPULATE_WRITE);
#endif
#else
    Q_UNUSED(address);
    Q_UNUSED(bytes);
#endif
}

} // namespace lumenaro
