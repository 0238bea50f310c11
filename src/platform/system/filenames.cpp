// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/filenames.h"

namespace lumenaro {

#ifdef Q_OS_WIN

QString fromNative(native::StringView name)
{
    // Native characters are 16-bit units, so the name is taken unit for unit, with unpaired
    // surrogates kept as they are.
    static_assert(sizeof(native::Char) == sizeof(char16_t));
    return QString(reinterpret_cast<const QChar *>(name.data()), qsizetype(name.size()));
}

native::String toNative(const QString &path)
{
    return native::String(reinterpret_cast<const wchar_t *>(path.utf16()), size_t(path.size()));
}

QString displayText(const QString &path)
{
    return path; // Windows names are text already
}

#else

namespace {

// A byte b that is not part of valid UTF-8 becomes the unit EscapeBase + b. Bytes of 0x80 and
// above land in U+DC80..U+DCFF, which toNative() turns back.
constexpr char16_t EscapeBase = 0xDC00;

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
int validSequenceLength(const unsigned char *s, qsizetype i, qsizetype n)
{
    const unsigned char c = s[i];
    if (c < 0x80)
        return c == 0 ? 0 : 1;
    int len = 0;
    char32_t cp = 0;
    // The lead byte gives the length and its payload bits. E2 82 AC gives len 3 and cp 0x20AC;
    // that is at least 0x800, so it is valid.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is not valid, so each of its bytes is escaped
    // alone.
    if (i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        if (!isContinuation(s[i + k]))
            return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the minimum of 0x80 for two bytes, so this overlong form is
    // rejected.
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString fromNative(native::StringView name)
{
    const auto *s = reinterpret_cast<const unsigned char *>(name.data());
    const auto n = qsizetype(name.size());
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const int len = validSequenceLength(s, i, n);
        if (len == 0) {
            // Only the one byte is escaped (0xF1 becomes U+DCF1), so the bytes after it get a
            // fresh try as the start of a sequence.
            out.append(QChar(char16_t(EscapeBase + s[i])));
            ++i;
        } else {
            out.append(QString::fromUtf8(name.data() + i, len));
            i += len;
        }
    }
    return out;
}

native::String toNative(const QString &path)
{
    native::String out;
    // Three bytes per unit covers the longest case: a BMP character takes three bytes, and a
    // surrogate pair takes four bytes for two units.
    out.reserve(size_t(path.size()) * 3);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        // An escaped unit turns back into its byte (U+DCF1 becomes 0xF1), so the original name
        // comes back exactly.
        if (u >= EscapeBase + 0x80 && u <= EscapeBase + 0xFF) {
            out.push_back(char(u - EscapeBase));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && path.at(i + 1).isLowSurrogate()) {
            out.append(QString(path.mid(i, 2)).toUtf8().toStdString());
            ++i;
        } else {
            out.append(QString(QChar(u)).toUtf8().toStdString());
        }
    }
    return out;
}

QByteArray nativePath(const QString &path)
{
    const native::String name = toNative(path);
    return QByteArray(name.data(), qsizetype(name.size()));
}

QString displayText(const QString &path)
{
    QString out = path;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= EscapeBase + 0x80 && u <= EscapeBase + 0xFF)
            c = QChar(char16_t(u - EscapeBase)); // the Latin-1 reading of the byte
    }
    return out;
}

#endif

QChar pathSeparator()
{
    return QChar(char16_t(native::Separator));
}

} // namespace lumenaro
