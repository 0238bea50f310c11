// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file read without waiting on its file system for more than a bound
// (boundedcall.h): opening, reading and closing each run on a worker, and a
// call that does not come back in time fails with 68 (device unavailable)
// and is left to finish there. No Qt here.

#include "platform/system/nativesystem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumenaro {

class BoundedReadFile
{
public:
    BoundedReadFile() = default;
    ~BoundedReadFile();
    BoundedReadFile(const BoundedReadFile &) = delete;
    BoundedReadFile &operator=(const BoundedReadFile &) = delete;

    // The errors of native::ReadFile::open(), or 68 when the file system
    // does not answer.
    int open(const native::String &path);

    std::int64_t size() const { return m_file ? m_file->size() : 0; }

    // As native::ReadFile::readAt(); a read that does not come back sets
    // `error` to 68, and so does every read after it: the file system has
    // stopped answering, and each would wait the whole bound again.
    std::int64_t readAt(std::int64_t offset, void *buffer, std::int64_t n, int &error) const;

    // True once a read did not come back.
    bool stoppedAnswering() const { return m_stuck; }

private:
    void close();

    // The bytes of one read, the worker's until the read comes back.
    struct Read
    {
        std::vector<unsigned char> bytes;
        std::int64_t got = 0;
        int error = 0;
    };

    std::shared_ptr<native::ReadFile> m_file;
    mutable std::shared_ptr<Read> m_read;
    mutable bool m_stuck = false;
};

} // namespace lumenaro
