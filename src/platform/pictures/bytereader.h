// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/budget.h"
#include "platform/pictures/bytesource.h"

#include "platform/errors/runtimeerror.h"

#include <span>

namespace lumenaro::decode {

// Sequential bytes of a source from its current position, a chunk fetched
// only when the previous one is used up.
class ByteReader
{
public:
    explicit ByteReader(ByteSource &source) : m_source(source) {}

    // The next byte; a missing one means truncated data (or the read
    // error that ended it).
    uchar take()
    {
        if (m_at == m_chunk.size()) {
            m_chunk = m_source.next(FileByteSource::FileChunk);
            m_at = 0;
            if (m_chunk.empty()) {
                if (m_source.errorNumber() != 0)
                    raiseError(m_source.errorNumber());
                raiseDamaged();
            }
        }
        return m_chunk[m_at++];
    }

private:
    ByteSource &m_source;
    std::span<const uchar> m_chunk;
    size_t m_at = 0;
};

} // namespace lumenaro::decode
