// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/nativesystem.h"

#include <QByteArray>
#include <QtGlobal>

#include <span>
#include <vector>

namespace lumenaro::decode {

// Where a decoder gets the bytes of a picture: a file or a block of memory.
// Decoders ask for chunks, never for single bytes through a virtual call.
// A read that fails records an error number (errorNumber()) and then behaves
// as the end of the data, so that decoders written in C (libjpeg, giflib)
// only ever see an early end; the caller reports the recorded error.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    ByteSource(const ByteSource &) = delete;
    ByteSource &operator=(const ByteSource &) = delete;

    // The total number of bytes.
    qint64 size() const { return m_size; }

    // Copies up to n bytes starting at pos; fewer only at the end or after
    // an error. Does not move the sequential position.
    virtual qint64 readAt(qint64 pos, void *buffer, qint64 n) = 0;

    // The next bytes after position(), at most max of them, and moves past
    // them. Empty at the end. The bytes stay valid until the next call.
    virtual std::span<const uchar> next(qint64 max) = 0;

    // Sequential copy through next(): up to n bytes, fewer only at the end.
    qint64 read(void *buffer, qint64 n);

    qint64 position() const { return m_pos; }
    void seek(qint64 pos) { m_pos = qBound<qint64>(0, pos, m_size); }
    void skip(qint64 n) { seek(n > m_size - m_pos ? m_size : m_pos + n); }

    // 0, or the error number of a read that failed.
    int errorNumber() const { return m_error; }

protected:
    explicit ByteSource(qint64 size) : m_size(size) {}

    qint64 m_size;
    qint64 m_pos = 0;
    int m_error = 0;
};

// Bytes already in memory; next() hands out views of them without copying.
class MemoryByteSource final : public ByteSource
{
public:
    explicit MemoryByteSource(const QByteArray &data);

    qint64 readAt(qint64 pos, void *buffer, qint64 n) override;
    std::span<const uchar> next(qint64 max) override;

private:
    QByteArray m_data;
};

// A file open for reading (not owned), of the size it had when opened, read
// on a worker thread: each read may wait on the file system for as long as it
// takes, and tells its job (jobcontrol.h) that it waits. A job no longer
// wanted reads nothing more: its reads fail with LoadAbandoned.
// Sequential reads go through a buffer of FileChunk bytes; readAt() reads
// directly.
class FileByteSource final : public ByteSource
{
public:
    // A share far away costs a round trip per read, whatever its size: few
    // large reads, and the kernel's read-ahead follows them forward.
    static constexpr qint64 FileChunk = 256 * 1024;

    explicit FileByteSource(const native::ReadFile &file);

    qint64 readAt(qint64 pos, void *buffer, qint64 n) override;
    std::span<const uchar> next(qint64 max) override;

private:
    const native::ReadFile &m_file;
    std::vector<uchar> m_buffer;
    qint64 m_bufferStart = 0; // file position of m_buffer[0]
    qint64 m_bufferLength = 0;
};

// A stretch of another source, seen as a source of its own: a file stored
// inside another one. Reads go to the other source, and so do its errors.
class SliceByteSource final : public ByteSource
{
public:
    SliceByteSource(ByteSource &whole, qint64 offset, qint64 length);

    qint64 readAt(qint64 pos, void *buffer, qint64 n) override;
    std::span<const uchar> next(qint64 max) override;

private:
    ByteSource &m_whole;
    qint64 m_offset;
};

} // namespace lumenaro::decode
