// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>
#include <vector>

namespace lumenaro {

// A list of names kept in one buffer: a folder of a million files costs
// two allocations rather than a million, and freeing it is as cheap. Each
// name is a span of the buffer; sorting and filtering move the spans, never
// the text. Names are escaped as filenames.h makes them.
class NameList
{
public:
    qsizetype size() const { return qsizetype(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    // The name at `i` (0 <= i < size()); valid until the list changes.
    QStringView at(qsizetype i) const
    {
        const Span span = m_spans[size_t(i)];
        return QStringView(m_text.data() + span.start, qsizetype(span.length));
    }
    QString string(qsizetype i) const { return at(i).toString(); }

    void append(QStringView name);
    // A name of plain ASCII, as the system gave it.
    void appendAscii(std::string_view name);
    // Keeps the first n names.
    void truncate(qsizetype n);
    // Keeps the names for which keep(name) is true, in their order.
    template <typename Keep>
    void filter(Keep keep);
    void reserve(qsizetype names, qsizetype units);
    // Empties the list and gives its memory back.
    void clear();

    QList<QString> toList() const;

private:
    friend void sortNames(NameList &names);

    struct Span
    {
        quint32 start;
        quint32 length;
    };
    Span nextSpan(size_t length);

    std::vector<char16_t> m_text;
    std::vector<Span> m_spans;
};

template <typename Keep>
void NameList::filter(Keep keep)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        if (keep(at(qsizetype(i))))
            m_spans[kept++] = m_spans[i];
    }
    m_spans.resize(kept);
}

} // namespace lumenaro
