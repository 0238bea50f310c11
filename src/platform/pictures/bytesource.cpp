// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/bytesource.h"

#include "platform/errors/errornumbers.h"
#include "platform/system/jobcontrol.h"

#include <cstring>

namespace lumenaro::decode {

// Repeats next() until n bytes are copied or a chunk comes back empty; a short count therefore
// means the end of the data or a recorded read error.
qint64 ByteSource::read(void *buffer, qint64 n)
{
    auto *out = static_cast<uchar *>(buffer);
    qint64 done = 0;
    while (done < n) {
        // Asks only for what is still missing, so no chunk can overrun the caller's buffer.
        const std::span<const uchar> chunk = next(n - done);
        if (chunk.empty())
            break;
        std::memcpy(out + done, chunk.data(), chunk.size());
        done += qint64(chunk.size());
    }
    return done;
}

MemoryByteSource::MemoryByteSource(const QByteArray &data)
    : ByteSource(data.size())
    , m_data(data)
{
}

qint64 MemoryByteSource::readAt(qint64 pos, void *buffer, qint64 n)
{
    if (pos < 0 || pos >= m_size || n <= 0)
        return 0;
    // Clipped to the bytes left: with a size of 10, pos 8 and n 5 copies 2.
    const qint64 count = qMin(n, m_size - pos);
    std::memcpy(buffer, m_data.constData() + pos, size_t(count));
    return count;
}

std::span<const uchar> MemoryByteSource::next(qint64 max)
{
    // The outer qMax turns a negative max into an empty span rather than a negative count.
    const qint64 count = qMax<qint64>(0, qMin(max, m_size - m_pos));
    const auto *start = reinterpret_cast<const uchar *>(m_data.constData()) + m_pos;
    m_pos += count;
    return {start, size_t(count)};
}

FileByteSource::FileByteSource(const native::ReadFile &file)
    : ByteSource(file.size())
    , m_file(file)
{
}

qint64 FileByteSource::readAt(qint64 pos, void *buffer, qint64 n)
{
    // Once an error is recorded, every later read returns 0, so the source looks ended from then
    // on.
    if (m_error != 0 || pos < 0 || pos >= m_size || n <= 0)
        return 0;
    // A large range is read in pieces, each a call of its own: on a share
    // that answers slowly but surely, one call for megabytes would outlast
    // the patience given to a call that never comes back, and the drive
    // would be taken as not answering. Between pieces the job may stop.
    constexpr qint64 Piece = 256 * 1024;
    const qint64 wanted = qMin(n, m_size - pos);
    auto *into = static_cast<char *>(buffer);
    qint64 done = 0;
    while (done < wanted) {
        // Stopping between pieces keeps what was already read and records LoadAbandoned for the
        // caller to report.
        if (jobStopRequested()) {
            m_error = Err::LoadAbandoned;
            return done;
        }
        const FileSystemCall call;
        const qint64 count = m_file.readAt(pos + done, into + done, qMin(Piece, wanted - done), m_error);
        // A piece that returns bytes together with an error still counts those bytes before the
        // loop stops.
        if (count <= 0)
            break;
        done += count;
        if (m_error != 0)
            break;
    }
    return done;
}

std::span<const uchar> FileByteSource::next(qint64 max)
{
    if (max <= 0 || m_pos >= m_size)
        return {};
    // The buffer is refilled only when the position lies outside it, so a seek back into the
    // buffered range reads nothing again.
    if (m_pos < m_bufferStart || m_pos >= m_bufferStart + m_bufferLength) {
        if (m_buffer.empty())
            m_buffer.resize(size_t(FileChunk));
        m_bufferStart = m_pos;
        m_bufferLength = readAt(m_pos, m_buffer.data(), FileChunk);
        // A failed refill leaves a length of 0 so that the old buffer contents are never handed
        // out for this position.
        if (m_bufferLength <= 0) {
            m_bufferLength = 0;
            return {};
        }
    }
    const qint64 offset = m_pos - m_bufferStart;
    // For example, with the buffer at 0 holding 262144 bytes, position 262100 and max 65536 give
    // 44 bytes; the next call refills from 262144.
    const qint64 count = qMin(max, m_bufferLength - offset);
    m_pos += count;
    return {m_buffer.data() + offset, size_t(count)};
}

SliceByteSource::SliceByteSource(ByteSource &whole, qint64 offset, qint64 length)
    : ByteSource(qBound<qint64>(0, length, whole.size() - qBound<qint64>(0, offset, whole.size())))
    , m_whole(whole)
    , m_offset(qBound<qint64>(0, offset, whole.size()))
{
}

qint64 SliceByteSource::readAt(qint64 pos, void *buffer, qint64 n)
{
    if (pos < 0 || pos >= m_size || n <= 0)
        return 0;
    const qint64 done = m_whole.readAt(m_offset + pos, buffer, qMin(n, m_size - pos));
    m_error = m_whole.errorNumber();
    return done;
}

std::span<const uchar> SliceByteSource::next(qint64 max)
{
    if (max <= 0 || m_pos >= m_size)
        return {};
    // Seeks the whole before every read, since its position may have been moved by other reads of
    // it since the last call.
    m_whole.seek(m_offset + m_pos);
    const std::span<const uchar> chunk = m_whole.next(qMin(max, m_size - m_pos));
    m_error = m_whole.errorNumber();
    m_pos += qint64(chunk.size());
    return chunk;
}

} // namespace lumenaro::decode
