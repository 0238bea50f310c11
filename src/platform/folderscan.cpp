#include "folderscan.h"

#include "filenames.h"
#include "runtimeerror.h"
#include "wildcard.h"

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

} // namespace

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
    while (const dirent *entry = ::readdir(dir.get())) {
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

} // namespace

void sortNames(QList<QString> &names)
{
    // The folded keys of all names lie in one buffer; each entry carries its
    // first four units packed so that most comparisons end without touching
    // the buffer. This keeps a folder of a hundred thousand files quick.
    struct Entry
    {
        quint64 prefix;
        quint32 offset;
        quint32 length;
        quint32 index;
    };
    std::vector<char16_t> keys;
    keys.reserve(size_t(names.size()) * 16);
    std::vector<Entry> entries;
    entries.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const size_t offset = keys.size();
        appendKey(keys, names.at(i));
        entries.push_back({0, quint32(offset), quint32(keys.size() - offset), quint32(i)});
    }

    // Names in one folder often start alike ("IMG_", "Foto "): the packed
    // units are taken after the start all keys share, which no comparison
    // needs to look at.
    size_t shared = entries.empty() ? 0 : entries.front().length;
    for (const Entry &e : entries) {
        const char16_t *first = keys.data() + entries.front().offset;
        const char16_t *key = keys.data() + e.offset;
        size_t k = 0;
        const size_t limit = std::min<size_t>(shared, e.length);
        while (k < limit && key[k] == first[k])
            ++k;
        shared = k;
    }
    for (Entry &e : entries) {
        quint64 prefix = 0;
        for (size_t k = shared; k < shared + 4; ++k)
            prefix = (prefix << 16) | (k < e.length ? keys[e.offset + k] : 0);
        e.prefix = prefix;
        e.offset += quint32(shared);
        e.length -= quint32(shared);
    }

    const char16_t *base = keys.data();
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.length > 4 || b.length > 4) {
            const std::u16string_view ka(base + a.offset, a.length);
            const std::u16string_view kb(base + b.offset, b.length);
            const int byKey = ka.compare(kb);
            if (byKey != 0)
                return byKey < 0;
        } else if (a.length != b.length) {
            return a.length < b.length;
        }
        // Names that differ only in case: the bytes decide, so the order
        // never depends on the order readdir() gave.
        return nativePath(names.at(a.index)) < nativePath(names.at(b.index));
    });

    QList<QString> sorted;
    sorted.reserve(names.size());
    for (const Entry &e : entries)
        sorted.append(std::move(names[e.index]));
    names = std::move(sorted);
}

} // namespace lumenaro
