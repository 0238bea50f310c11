/*
 * Keeps one memory budget for decoded pictures, shared by the whole process, and allocates the
 * visible pixels of a picture within it. visibleSize() clamps a picture to the region shown.
 * checkVisibleBudget() counts 4 bytes a pixel against the budget. allocateVisible() checks first,
 * then on Linux tries pixels mapped straight from the system, and otherwise falls back to an
 * ordinary QImage. A mapped buffer is released by QImage's cleanup callback when the last image
 * sharing it goes.
 */
#include "budget.h"

#include "platform/pagememory.h"
#include "platform/picture.h"
#include "platform/runtimeerror.h"

#include <atomic>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace lumenaro::decode {

namespace {
// Atomic so that worker threads can read the budget while the window thread sets it; relaxed order
// suffices because nothing else is published with the value.
std::atomic<qint64> g_budget{pictureMemoryBudget};
}

qint64 memoryBudget()
{
    return g_budget.load(std::memory_order_relaxed);
}

qint64 setMemoryBudget(qint64 bytes)
{
    // Returns the budget it replaces, so a caller can put it back afterwards.
    return g_budget.exchange(bytes, std::memory_order_relaxed);
}

QSize visibleSize(QSize pictureSize, QSize region)
{
    // A region side of zero or less counts as 1: a 4000x3000 picture in a 0x600 region gives
    // 1x600.
    return {qMin(pictureSize.width(), qMax(region.width(), 1)),
            qMin(pictureSize.height(), qMax(region.height(), 1))};
}

void checkVisibleBudget(QSize size)
{
    // Computed in 64 bits so the product cannot overflow int: 10000x10000 needs 400,000,000 bytes.
    if (qint64(size.width()) * size.height() * 4 > memoryBudget())
        raiseError(Err::OutOfMemory);
}

namespace {

#ifdef Q_OS_LINUX

// Pictures of this size and more get their pixels straight from the system.
constexpr size_t MappedImageBytes = 256 * 1024;
constexpr size_t HugePageBytes = 2 * 1024 * 1024;

struct Mapping
{
    void *address;
    size_t length;
};

void unmapPixels(void *info)
{
    const auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

// Memory for `bytes` of pixels, all of it backed at once (pagememory.h);
// null on failure. From 2 MB on it starts on a huge page boundary and spans
// whole huge pages, so that the system can lay all of it on huge pages.
Mapping *mapPixels(size_t bytes)
{
    const bool huge = bytes >= HugePageBytes;
    // Huge requests are rounded up to whole 2 MB pages, and 2 MB more is reserved for alignment: 5
    // MB becomes a length of 6 MB with 8 MB reserved.
    const size_t length = huge ? (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes : bytes;
    const size_t reserved = huge ? length + HugePageBytes : length; // room to align the start
    void *raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto *start = static_cast<char *>(raw);
    if (huge) {
        const auto rawAddress = reinterpret_cast<quintptr>(raw);
        // Rounds the start up to the next 2 MB boundary.
        const quintptr aligned = (rawAddress + HugePageBytes - 1) & ~quintptr(HugePageBytes - 1);
        const size_t before = size_t(aligned - rawAddress);
        if (before > 0)
            ::munmap(start, before);
        // The unused head and tail are unmapped, leaving exactly `length` mapped from the aligned
        // start.
        const size_t after = reserved - before - length;
        if (after > 0)
            ::munmap(start + before + length, after);
        start += before;
    }
    backMemoryAtOnce(start, length);
    return new Mapping{start, length};
}

QImage mappedImage(QSize size, QImage::Format format)
{
    const int bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 32 bits: a width of 1000 at 24 bits a pixel gives (24000+31)/32*4 = 3000
    // bytes.
    const qint64 bytesPerLine = (qint64(size.width()) * bitsPerPixel + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    // An empty image here makes allocateVisible() use an ordinary allocation.
    if (bytes < qint64(MappedImageBytes))
        return {};
    Mapping *mapping = mapPixels(size_t(bytes));
    if (!mapping)
        return {};
    // unmapPixels with `mapping` is the cleanup the image runs when it is released; if no image
    // could be made, the mapping is released here instead.
    QImage image(static_cast<uchar *>(mapping->address), size.width(), size.height(), qsizetype(bytesPerLine),
                 format, unmapPixels, mapping);
    if (image.isNull())
        unmapPixels(mapping);
    return image;
}

#else

// On other systems this always returns an empty image, so every allocation is an ordinary one.
QImage mappedImage(QSize, QImage::Format)
{
    return {};
}

#endif

} // namespace

QImage allocateVisible(QSize size, QImage::Format format)
{
    // The budget is checked before any memory is taken.
    checkVisibleBudget(size);
    QImage mapped = mappedImage(size, format);
    if (!mapped.isNull())
        return mapped;
    QImage image(size, format);
    // QImage reports a failed allocation as a null image.
    if (image.isNull())
        raiseError(Err::OutOfMemory);
    return image;
}

void raiseDamaged()
{
    raiseError(Err::PictureLoadFailed);
}

} // namespace lumenaro::decode
