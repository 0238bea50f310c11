// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/folderscan.h"

#include "platform/system/filenames.h"
#include "platform/errors/runtimeerror.h"
#include "platform/system/wildcard.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <string_view>
#include <vector>

namespace lumenaro {

namespace {

bool isAscii(native::StringView name)
{
    return std::all_of(name.begin(), name.end(), [](native::Char c) { return unsigned(c) < 0x80; });
}

#ifdef Q_OS_WIN
bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// The length of the drive at the start of an absolute path ("c:\"); 0 for
// a relative one.
qsizetype rootLength(const QString &path)
{
    if (path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':'))
        return path.size() >= 3 && isSeparator(path.at(2)) ? 3 : 2;
    return 0;
}

QString rootOf(const QString &path)
{
    return path.left(2) + pathSeparator();
}

bool matchesAscii(const WildcardPattern &pattern, native::StringView name)
{
    return pattern.matches(QStringView(reinterpret_cast<const char16_t *>(name.data()), qsizetype(name.size())));
}
#else
bool isSeparator(QChar c)
{
    return c == QLatin1Char('/');
}

qsizetype rootLength(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? 1 : 0;
}

QString rootOf(const QString &)
{
    return QStringLiteral("/");
}

bool matchesAscii(const WildcardPattern &pattern, native::StringView name)
{
    return pattern.matches(QLatin1StringView(name.data(), qsizetype(name.size())));
}
#endif

} // namespace

QString processCurrentFolder()
{
    const native::String current = native::currentFolder();
    if (current.empty())
        return rootOf(QString());
    return fromNative(current);
}

QString absoluteFolderPath(const QString &path)
{
    const QChar sep = pathSeparator();
    const QString full = rootLength(path) > 0 ? path : processCurrentFolder() + sep + path;
    const qsizetype root = rootLength(full);
    QStringList parts;
    qsizetype start = root;
    for (qsizetype i = root; i <= full.size(); ++i) {
        if (i < full.size() && !isSeparator(full.at(i)))
            continue;
        const QString part = full.mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return rootOf(full) + parts.join(sep);
}

QString joinPath(const QString &folder, const QString &name)
{
    if (!folder.isEmpty() && isSeparator(folder.back()))
        return folder + name;
    return folder + pathSeparator() + name;
}

namespace {

// Appends a name as the system gave it. Plain ASCII names go in without a
// string of their own.
void appendName(NameList &names, native::StringView name)
{
#ifdef Q_OS_WIN
    names.append(QStringView(reinterpret_cast<const char16_t *>(name.data()), qsizetype(name.size())));
#else
    if (isAscii(name))
        names.appendAscii(name);
    else
        names.append(fromNative(name));
#endif
}

} // namespace

int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, NameList &names)
{
    const native::Kind wanted = kind == EntryKind::Files ? native::Kind::File : native::Kind::Folder;
    const qsizetype before = names.size();
    const int err = native::listFolder(toNative(folder), [&](const native::FolderEntry &entry) {
        if (entry.name.front() == '.')
            return; // hidden entries
        if (entry.kind != wanted && entry.kind != native::Kind::Link)
            return;
        // Plain ASCII names are matched where they lie; a string is made
        // only for the other names.
        if (pattern) {
            const bool matched =
                isAscii(entry.name) ? matchesAscii(*pattern, entry.name) : pattern->matches(fromNative(entry.name));
            if (!matched)
                return;
        }
        // Links, and entries whose kind the listing did not give, are looked
        // at only once their name matched.
        if (entry.kind == native::Kind::Link && entry.followed() != wanted)
            return;
        appendName(names, entry.name);
    });
    if (err != 0)
        names.truncate(before); // a shortened list would pass for the whole folder
    return err;
}

int scanFolderBoth(const QString &folder, NameList &folders, NameList &files)
{
    const qsizetype foldersBefore = folders.size();
    const qsizetype filesBefore = files.size();
    const int err = native::listFolder(toNative(folder), [&](const native::FolderEntry &entry) {
        if (entry.name.front() == '.' || entry.kind == native::Kind::Other)
            return;
        const native::Kind kind = entry.followed();
        if (kind == native::Kind::File)
            appendName(files, entry.name);
        else if (kind == native::Kind::Folder)
            appendName(folders, entry.name);
    });
    if (err != 0) {
        folders.truncate(foldersBefore);
        files.truncate(filesBefore);
    }
    return err;
}

// --- NameList -----------------------------------------------------------------------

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
    if (n == 0) {
        m_text.clear(); // the buffers stay for the next names
        return;
    }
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

// --- Files handed from one list to the other -------------------------------------------

namespace {

struct OfferedFiles
{
    QString folder;
    NameList files;
    bool offered = false;
    quint64 generation = 0;
};

OfferedFiles &offered()
{
    static OfferedFiles files;
    return files;
}

} // namespace

void offerFiles(const QString &folder, NameList files)
{
    OfferedFiles &o = offered();
    o.folder = folder;
    o.files = std::move(files);
    o.offered = true;
    const quint64 generation = ++o.generation;
    // The next round of any event loop withdraws them: what happens then
    // may have changed the folder.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [generation] {
                if (offered().generation == generation)
                    withdrawFiles();
            },
            Qt::QueuedConnection);
    }
}

bool takeFiles(const QString &folder, NameList &files)
{
    OfferedFiles &o = offered();
    if (!o.offered || o.folder != folder)
        return false;
    files = std::move(o.files);
    o.files = NameList();
    withdrawFiles();
    return true;
}

void withdrawFiles()
{
    OfferedFiles &o = offered();
    o.offered = false;
    o.folder.clear();
    o.files = NameList();
}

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
