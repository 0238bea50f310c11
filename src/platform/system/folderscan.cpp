// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/folderscan.h"

#include "platform/system/filenames.h"
#include "platform/runtime/runtimeerror.h"
#include "platform/system/wildcard.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumenaro {

namespace {

bool isAscii(const char *name, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return false;
    }
    return true;
}

// The name of a directory entry as an escaped string. Plain ASCII and valid
// UTF-8 take a quick path; anything else goes through pathFromNative().
QString nameFromNative(const char *name, qsizetype length)
{
    if (isAscii(name, length))
        return QString::fromLatin1(name, length);
    // The UTF-8 decoder marks every invalid byte with U+FFFD. A name without
    // one is valid UTF-8 and decodes the same as pathFromNative() would.
    QString text = QString::fromUtf8(name, length);
    if (!text.contains(QChar::ReplacementCharacter))
        return text;
    return pathFromNative(QByteArray(name, length));
}

} // namespace

QString processCurrentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return pathFromNative(QByteArray(buffer.data()));
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return QStringLiteral("/");
        buffer.resize(buffer.size() * 2);
    }
}

QString absoluteFolderPath(const QString &path)
{
    const QChar sep = QLatin1Char('/');
    QString full = path.startsWith(sep) ? path : processCurrentFolder() + sep + path;
    QStringList parts;
    for (const QString &part : full.split(sep, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return sep + parts.join(sep);
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

namespace {

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

enum class Found { Skip, File, Folder };

Found kindFromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Found::File;
    if (S_ISDIR(mode))
        return Found::Folder;
    return Found::Skip; // devices, pipes and sockets are not pictures
}

// The kind of an entry whose readdir() type is a link or unknown.
Found kindByStat(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) == 0)
        return kindFromMode(st.st_mode);
    // A link that leads nowhere is listed as a file; the error comes when
    // somebody opens it.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return Found::File;
    return Found::Skip;
}

} // namespace

int scanFolder(const QString &folder, EntryKind kind, const WildcardPattern *pattern, QList<QString> &names)
{
    const QByteArray native = nativePath(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(native.constData()));
    if (!dir)
        return errno;
    const int fd = ::dirfd(dir.get());
    const Found wanted = kind == EntryKind::Files ? Found::File : Found::Folder;
    const qsizetype before = names.size();
    for (;;) {
        // readdir() tells the end of the folder from a failure only by errno.
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            const int err = errno;
            if (err == 0)
                break;
            names.resize(before); // a shortened list would pass for the whole folder
            return err;
        }
        const char *raw = entry->d_name;
        if (raw[0] == '.')
            continue; // hidden entries, "." and ".."
        Found found = Found::Skip;
        switch (entry->d_type) {
        case DT_REG: found = Found::File; break;
        case DT_DIR: found = Found::Folder; break;
        case DT_LNK:
        case DT_UNKNOWN: found = wanted; break; // told by stat() below, if the name matches
        default: break;
        }
        if (found != wanted)
            continue;

        // Plain ASCII names are matched where they lie; a string is made
        // only for the names that are kept.
        const qsizetype length = qsizetype(std::strlen(raw));
        QString name;
        if (isAscii(raw, length)) {
            if (pattern && !pattern->matches(QLatin1StringView(raw, length)))
                continue;
            name = QString::fromLatin1(raw, length);
        } else {
            name = nameFromNative(raw, length);
            if (pattern && !pattern->matches(name))
                continue;
        }
        if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && kindByStat(fd, raw) != wanted)
            continue;
        names.append(std::move(name));
    }
    return 0;
}

int folderErrorNumber(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return Err::PathNotFound;
    case EACCES:
    case EPERM: return Err::PermissionDenied;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return Err::DeviceUnavailable;
    default: return Err::FileAccess;
    }
}

namespace {

// Appends the case-folded text of a name to the key buffer. Plain ASCII, the
// usual case, is folded here without building a string.
void appendKey(std::vector<char16_t> &keys, const QString &name)
{
    const qsizetype n = name.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(name.constData());
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i];
            keys.push_back((c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c);
        }
        return;
    }
    const QString folded = name.toCaseFolded();
    const char16_t *f = reinterpret_cast<const char16_t *>(folded.constData());
    keys.insert(keys.end(), f, f + folded.size());
}

// One name while sorting: four units of its folded key, packed so that
// comparing the numbers compares the units, and where to find the rest.
struct SortSlot
{
    quint64 units;
    quint32 index;  // into the names
    quint32 length; // of the folded key
};

struct KeySpan
{
    quint32 offset;
    quint32 length;
};

class NameSorter
{
public:
    NameSorter(const QList<QString> &names, const std::vector<char16_t> &keys, const std::vector<KeySpan> &spans)
        : m_names(names), m_keys(keys), m_spans(spans)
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

    quint64 packedUnits(const SortSlot &s, size_t depth) const
    {
        const KeySpan span = m_spans[s.index];
        const char16_t *key = m_keys.data() + span.offset;
        quint64 units = 0;
        for (size_t k = depth; k < depth + 4; ++k)
            units = (units << 16) | (k < span.length ? key[k] : 0);
        return units;
    }

    std::u16string_view keyFrom(const SortSlot &s, size_t depth) const
    {
        const KeySpan span = m_spans[s.index];
        const size_t from = std::min<size_t>(depth, span.length);
        return {m_keys.data() + span.offset + from, span.length - from};
    }

    // Names whose folded keys are equal, ordered by their bytes so that the
    // order never depends on the order readdir() gave.
    bool byBytes(const SortSlot &a, const SortSlot &b) const
    {
        return nativePath(m_names.at(a.index)) < nativePath(m_names.at(b.index));
    }

    void sortSmall(SortSlot *first, SortSlot *last, size_t depth)
    {
        std::sort(first, last, [this, depth](const SortSlot &a, const SortSlot &b) {
            const int byKey = keyFrom(a, depth).compare(keyFrom(b, depth));
            if (byKey != 0)
                return byKey < 0;
            return byBytes(a, b);
        });
    }

    const QList<QString> &m_names;
    const std::vector<char16_t> &m_keys;
    const std::vector<KeySpan> &m_spans;
};

} // namespace

void sortNames(QList<QString> &names)
{
    // The folded keys of all names lie in one buffer. The names are sorted
    // four key units at a time: by the first four, packed in one number,
    // then each run that ties by the next four, and so on. Comparing numbers
    // instead of texts keeps a folder of a hundred thousand files quick.
    const qsizetype n = names.size();
    if (n < 2)
        return;
    std::vector<char16_t> keys;
    keys.reserve(size_t(n) * 16);
    std::vector<KeySpan> spans;
    spans.reserve(size_t(n));
    std::vector<SortSlot> slots;
    slots.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const size_t offset = keys.size();
        appendKey(keys, names.at(i));
        const auto length = quint32(keys.size() - offset);
        spans.push_back({quint32(offset), length});
        slots.push_back({0, quint32(i), length});
    }

    NameSorter(names, keys, spans).sort(slots.data(), slots.data() + slots.size(), 0);

    QList<QString> sorted;
    sorted.reserve(n);
    for (const SortSlot &s : slots)
        sorted.append(std::move(names[s.index]));
    names = std::move(sorted);
}

} // namespace lumenaro
