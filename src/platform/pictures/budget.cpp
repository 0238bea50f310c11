// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/budget.h"

#include "platform/system/jobcontrol.h"

#include "platform/system/pagememory.h"
#include "platform/pictures/picture.h"
#include "platform/errors/runtimeerror.h"

#include <atomic>

namespace lumenaro::decode {

namespace {
std::atomic<qint64> g_budget{pictureMemoryBudget};
std::atomic<qint64> g_fixedWork{pictureWorkAllowance.fixed};
std::atomic<qint64> g_workPerFileByte{pictureWorkAllowance.perFileByte};
}

qint64 memoryBudget()
{
    return g_budget.load(std::memory_order_relaxed);
}

qint64 setMemoryBudget(qint64 bytes)
{
    return g_budget.exchange(bytes, std::memory_order_relaxed);
}

QSize visibleSize(QSize pictureSize, QSize region)
{
    return {qMin(pictureSize.width(), qMax(region.width(), 1)),
            qMin(pictureSize.height(), qMax(region.height(), 1))};
}

void checkVisibleBudget(QSize size)
{
    if (qint64(size.width()) * size.height() * 4 > memoryBudget())
        raiseError(Err::OutOfMemory);
}

namespace {

// Pictures of this size and more get their pixels straight from the system
// (pagememory.h), backed at once rather than page by page. It pays for a
// full view (1920 x 1080: 0.33 of the time without it in scripts/bench) but
// not for a preview (465 x 427: 1.25 of the time), which stays below this.
constexpr qint64 MappedImageBytes = 4 * 1024 * 1024;

QImage mappedImage(QSize size, QImage::Format format)
{
    const int bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (qint64(size.width()) * bitsPerPixel + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < MappedImageBytes)
        return {};
    BackedMemory *memory = allocateBackedMemory(size_t(bytes));
    if (!memory)
        return {};
    QImage image(static_cast<uchar *>(memory->address), size.width(), size.height(), qsizetype(bytesPerLine),
                 format, releaseBackedMemory, memory);
    if (image.isNull())
        releaseBackedMemory(memory);
    return image;
}

} // namespace

QImage allocateVisible(QSize size, QImage::Format format)
{
    checkVisibleBudget(size);
    QImage mapped = mappedImage(size, format);
    if (!mapped.isNull())
        return mapped;
    QImage image(size, format);
    if (image.isNull())
        raiseError(Err::OutOfMemory);
    return image;
}

WorkAllowance workAllowance()
{
    return {g_fixedWork.load(std::memory_order_relaxed), g_workPerFileByte.load(std::memory_order_relaxed)};
}

WorkAllowance setWorkAllowance(WorkAllowance allowance)
{
    return {g_fixedWork.exchange(allowance.fixed, std::memory_order_relaxed),
            g_workPerFileByte.exchange(allowance.perFileByte, std::memory_order_relaxed)};
}

WorkMeter::WorkMeter(qint64 fileBytes)
{
    const WorkAllowance allowance = workAllowance();
    // Files of more than a terabyte get no more.
    m_allowance = allowance.fixed + allowance.perFileByte * qBound<qint64>(0, fileBytes, qint64(1) << 40);
}

void WorkMeter::require(qint64 units) const
{
    if (units > m_allowance - m_spent)
        raiseError(Err::InvalidPicture);
}

void WorkMeter::spend(qint64 units)
{
    // A load nobody waits for any more stops at its next row.
    if (jobStopRequested())
        raiseError(Err::LoadAbandoned);
    require(units);
    m_spent += units;
}

void raiseDamaged()
{
    raiseError(Err::PictureLoadFailed);
}

} // namespace lumenaro::decode
