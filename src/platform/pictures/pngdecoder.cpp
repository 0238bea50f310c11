// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/pngdecoder.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytesource.h"

#include "platform/runtime/runtimeerror.h"

#include <QIODevice>
#include <QImageReader>

namespace lumenaro::decode {

namespace {

// A byte source as a read-only, seekable device for Qt's image readers.
class SourceDevice final : public QIODevice
{
public:
    explicit SourceDevice(ByteSource &source)
        : m_source(source)
    {
        open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return m_source.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 done = m_source.readAt(pos(), data, maxSize);
        return done > 0 || m_source.errorNumber() == 0 ? done : -1;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    ByteSource &m_source;
};

// The reader failed: a read error if there was one, else damaged data.
[[noreturn]] void raiseReaderFailure(const ByteSource &source)
{
    if (source.errorNumber() != 0)
        raiseError(source.errorNumber());
    raiseDamaged();
}

} // namespace

Picture decodePng(ByteSource &source, QSize region)
{
    SourceDevice device(source);
    QImageReader reader(&device, "png");
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        raiseReaderFailure(source);

    // The whole picture at the reader's depth, and the visible part.
    const QSize visible = visibleSize(full, region);
    const qint64 bytesPerPixel = qMax(4, QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel() / 8);
    const qint64 wholeBytes = qint64(full.width()) * full.height() * bytesPerPixel;
    const qint64 readerLimit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (wholeBytes + qint64(visible.width()) * visible.height() * 4 > memoryBudget()
        || (readerLimit > 0 && wholeBytes > readerLimit))
        raiseError(Err::OutOfMemory);

    const QImage whole = reader.read();
    if (whole.isNull())
        raiseReaderFailure(source);
    const QImage::Format format = whole.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32;
    QImage image = whole.copy(QRect(QPoint(0, 0), visible)).convertToFormat(format);
    if (image.isNull())
        raiseError(Err::OutOfMemory);
    return Picture(std::move(image), full);
}

} // namespace lumenaro::decode
