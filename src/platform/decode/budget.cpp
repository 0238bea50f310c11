#include "budget.h"

#include "platform/picture.h"
#include "platform/runtimeerror.h"

#include <atomic>

namespace lumenaro::decode {

namespace {
std::atomic<qint64> g_budget{pictureMemoryBudget};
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

QImage allocateVisible(QSize size, QImage::Format format)
{
    checkVisibleBudget(size);
    QImage image(size, format);
    if (image.isNull())
        raiseError(Err::OutOfMemory);
    return image;
}

void raiseDamaged()
{
    raiseError(Err::PictureLoadFailed);
}

} // namespace lumenaro::decode
