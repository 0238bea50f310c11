// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/namesort.h"

#include "platform/system/filenames.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace lumenaro {

namespace {

// A-Z as a-z, every other unit as it is. A case-folded key has no A-Z left,
// so folding it again changes nothing.
inline char16_t foldAscii(char16_t c)
{
    return char16_t(c - u'A') < 26 ? char16_t(c + (u'a' - u'A')) : c;
}

bool isAsciiName(QStringView name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// One name while sorting: four units of its folded key, packed so that
// comparing the numbers compares the units, and where to find the rest.
struct SortSlot
{
    quint64 units;
    quint32 index;  // into the names
    quint32 length; // of the folded key
};

// Where a name's key lies: a plain ASCII name is its own key, folded as it is
// read; the others have their case-folded text in a buffer of their own.
struct KeySpan
{
    quint32 offset;
    bool folded; // in the buffer of folded keys rather than in the names
};

class NameSorter
{
public:
    NameSorter(const NameList &names, const char16_t *text, const std::vector<char16_t> &foldedKeys,
               const std::vector<KeySpan> &spans)
        : m_names(names), m_text(text), m_folded(foldedKeys.data()), m_spans(spans)
    {
    }

    // Sorts slots whose keys agree in their first `depth` units.
    void sort(SortSlot *first, SortSlot *last, size_t depth)
    {
        for (;;) {
            const ptrdiff_t count = last - first;
            if (count < 2)
                return;
            if (count <= SmallRun) {
                sortSmall(first, last, depth);
                return;
            }
            for (SortSlot *s = first; s != last; ++s)
                s->units = packedUnits(*s, depth);
            const quint64 firstUnits = first->units;
            if (std::all_of(first + 1, last, [firstUnits](const SortSlot &s) { return s.units == firstUnits; })) {
                // Every key has these four units too. When they were the last
                // of every key, the keys are equal: only the bytes can decide.
                if (std::all_of(first, last, [depth](const SortSlot &s) { return s.length <= depth + 4; })) {
                    std::sort(first, last, [this](const SortSlot &a, const SortSlot &b) { return byBytes(a, b); });
                    return;
                }
                depth += 4;
                continue;
            }
            std::sort(first, last, [](const SortSlot &a, const SortSlot &b) { return a.units < b.units; });
            for (SortSlot *run = first; run != last;) {
                SortSlot *end = run + 1;
                while (end != last && end->units == run->units)
                    ++end;
                sort(run, end, depth + 4);
                run = end;
            }
            return;
        }
    }

private:
    static constexpr ptrdiff_t SmallRun = 24;

    const char16_t *keyOf(const SortSlot &s) const
    {
        const KeySpan span = m_spans[s.index];
        return (span.folded ? m_folded : m_text) + span.offset;
    }

    quint64 packedUnits(const SortSlot &s, size_t depth) const
    {
        const char16_t *key = keyOf(s);
        quint64 units = 0;
        for (size_t k = depth; k < depth + 4; ++k)
            units = (units << 16) | (k < s.length ? foldAscii(key[k]) : 0);
        return units;
    }

    // Compares the keys from `depth` on, unit by unit, a shorter key first
    // when it is where the other begins.
    int compareKeys(const SortSlot &a, const SortSlot &b, size_t depth) const
    {
        const char16_t *ka = keyOf(a);
        const char16_t *kb = keyOf(b);
        const size_t common = std::min(a.length, b.length);
        for (size_t k = depth; k < common; ++k) {
            const char16_t ua = foldAscii(ka[k]);
            const char16_t ub = foldAscii(kb[k]);
            if (ua != ub)
                return ua < ub ? -1 : 1;
        }
        return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
    }

    // Names whose folded keys are equal, ordered by their bytes so that the
    // order never depends on the order readdir() gave.
    bool byBytes(const SortSlot &a, const SortSlot &b) const
    {
        return toNative(m_names.string(a.index)) < toNative(m_names.string(b.index));
    }

    void sortSmall(SortSlot *first, SortSlot *last, size_t depth)
    {
        std::sort(first, last, [this, depth](const SortSlot &a, const SortSlot &b) {
            const int byKey = compareKeys(a, b, depth);
            if (byKey != 0)
                return byKey < 0;
            return byBytes(a, b);
        });
    }

    const NameList &m_names;
    const char16_t *m_text;
    const char16_t *m_folded;
    const std::vector<KeySpan> &m_spans;
};

} // namespace

void sortNames(NameList &names)
{
    // The names are sorted four key units at a time: by the first four,
    // packed in one number, then each run that ties by the next four, and so
    // on. Comparing numbers instead of texts keeps a folder of a hundred
    // thousand files quick. Only the spans move.
    const qsizetype n = names.size();
    if (n < 2)
        return;
    std::vector<SortSlot> slots;
    {
        std::vector<char16_t> folded;
        std::vector<KeySpan> spans;
        spans.reserve(size_t(n));
        slots.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const QStringView name = names.at(i);
            if (isAsciiName(name)) {
                spans.push_back({names.m_spans[size_t(i)].start, false});
                slots.push_back({0, quint32(i), quint32(name.size())});
                continue;
            }
            const QString key = name.toString().toCaseFolded();
            const char16_t *units = reinterpret_cast<const char16_t *>(key.constData());
            if (folded.size() + size_t(key.size()) > std::numeric_limits<quint32>::max())
                throw std::bad_alloc();
            spans.push_back({quint32(folded.size()), true});
            slots.push_back({0, quint32(i), quint32(key.size())});
            folded.insert(folded.end(), units, units + key.size());
        }
        NameSorter(names, names.m_text.data(), folded, spans).sort(slots.data(), slots.data() + slots.size(), 0);
    } // the keys are let go before the spans are put in order

    std::vector<NameList::Span> sorted;
    sorted.reserve(size_t(n));
    for (const SortSlot &s : slots)
        sorted.push_back(names.m_spans[s.index]);
    names.m_spans = std::move(sorted);
}

} // namespace lumenaro
