// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/boundedfile.h"

#include "platform/errors/errornumbers.h"
#include "platform/system/boundedcall.h"

#include <cstring>

namespace lumenaro {

BoundedReadFile::~BoundedReadFile()
{
    close();
}

void BoundedReadFile::close()
{
    m_read.reset();
    m_stuck = false;
    if (!m_file)
        return;
    // Closing may wait on the file system too (a share flushes on close):
    // the file goes on the worker. A read left running holds it as well and
    // closes it when it comes back.
    callWithinBound([file = std::move(m_file)]() mutable { file.reset(); });
    m_file.reset();
}

int BoundedReadFile::open(const native::String &path)
{
    close();
    struct Opening
    {
        native::ReadFile file;
        int error = Err::DeviceUnavailable;
    };
    auto opening = std::make_shared<Opening>();
    if (!callWithinBound([opening, path] { opening->error = opening->file.open(path); })) {
        releaseOnWorker(std::move(opening)); // it may yet come back open
        return Err::DeviceUnavailable;
    }
    if (opening->error != 0)
        return opening->error;
    m_file = std::shared_ptr<native::ReadFile>(opening, &opening->file);
    return 0;
}

std::int64_t BoundedReadFile::readAt(std::int64_t offset, void *buffer, std::int64_t n, int &error) const
{
    if (n <= 0)
        return 0;
    if (!m_file) {
        error = Err::FileAccess;
        return 0;
    }
    if (m_stuck) {
        error = Err::DeviceUnavailable;
        return 0;
    }
    if (!m_read)
        m_read = std::make_shared<Read>();
    if (m_read->bytes.size() < size_t(n))
        m_read->bytes.resize(size_t(n));
    const bool back = callWithinBound([file = m_file, read = m_read, offset, n] {
        read->error = 0;
        read->got = file->readAt(offset, read->bytes.data(), n, read->error);
    });
    if (!back) {
        m_stuck = true;
        m_read.reset(); // the worker's now, should the read ever come back
        error = Err::DeviceUnavailable;
        return 0;
    }
    if (m_read->got > 0)
        std::memcpy(buffer, m_read->bytes.data(), size_t(m_read->got));
    if (m_read->error != 0)
        error = m_read->error;
    return m_read->got;
}

} // namespace lumenaro
