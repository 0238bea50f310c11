// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/namelist.h"

#include <algorithm>
#include <limits>
#include <new>

namespace lumenaro {

// Names are only ever appended at the end of the buffer, so the new span starts at its current
// size; going past 32 bits throws before anything is added, and the list stays as it was.
NameList::Span NameList::nextSpan(size_t length)
{
    const size_t start = m_text.size();
    // Spans count in 32 bits: four thousand million units of names.
    if (start + length > std::numeric_limits<quint32>::max())
        throw std::bad_alloc();
    return {quint32(start), quint32(length)};
}

void NameList::append(QStringView name)
{
    const Span span = nextSpan(size_t(name.size()));
    const char16_t *units = name.utf16();
    m_text.insert(m_text.end(), units, units + name.size());
    m_spans.push_back(span);
}

void NameList::appendAscii(std::string_view name)
{
    const Span span = nextSpan(name.size());
    m_text.insert(m_text.end(), name.begin(), name.end());
    m_spans.push_back(span);
}

void NameList::truncate(qsizetype n)
{
    if (n >= size())
        return;
    m_spans.resize(size_t(n));
    // Unlike clear(), this keeps the capacity of both buffers.
    if (n == 0) {
        m_text.clear(); // the buffers stay for the next names
        return;
    }
    // After sorting or filtering, the spans need not follow the text's order, so the text is cut
    // at the furthest end among the kept spans rather than at the end of the n-th; text of dropped
    // names below that end stays.
    size_t end = 0;
    for (const Span &span : m_spans)
        end = std::max<size_t>(end, size_t(span.start) + span.length);
    m_text.resize(end);
}

void NameList::reserve(qsizetype names, qsizetype units)
{
    m_spans.reserve(size_t(names));
    m_text.reserve(size_t(units));
}

void NameList::clear()
{
    // Swapping with empty vectors gives their memory back, which clear() on the vectors themselves
    // would keep.
    std::vector<char16_t>().swap(m_text);
    std::vector<Span>().swap(m_spans);
}

QList<QString> NameList::toList() const
{
    QList<QString> list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(string(i));
    return list;
}

} // namespace lumenaro
