// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/wildcard.h"

namespace lumenaro {

namespace {

inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    if (QChar::isSurrogate(c))
        return c; // escaped bytes and halves of pairs stay as they are
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

inline char16_t unitAt(QStringView name, qsizetype i)
{
    return name[i].unicode();
}

inline char16_t unitAt(QLatin1StringView name, qsizetype i)
{
    return char16_t(static_cast<unsigned char>(name.data()[i]));
}

// Number of UTF-16 units of the character at name[i]: a surrogate pair is
// one character for "?".
inline qsizetype charLength(QLatin1StringView, qsizetype)
{
    return 1;
}

inline qsizetype charLength(QStringView name, qsizetype i)
{
    if (i + 1 < name.size() && QChar::isHighSurrogate(name[i].unicode())
        && QChar::isLowSurrogate(name[i + 1].unicode()))
        return 2;
    return 1;
}

// The pattern is already folded; the name is folded as it is read. Greedy
// match that backs up to the last "*", which keeps it linear in practice.
template<typename View>
bool matchFolded(QStringView pattern, View name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    const qsizetype pn = pattern.size();
    const qsizetype nn = name.size();
    while (n < nn) {
        if (p < pn) {
            const char16_t pc = pattern[p].unicode();
            if (pc == u'*') {
                starP = p++;
                starN = n;
                continue;
            }
            if (pc == u'?') {
                ++p;
                n += charLength(name, n);
                continue;
            }
            if (pc == fold(unitAt(name, n))) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        starN += charLength(name, starN);
        n = starN;
    }
    while (p < pn && pattern[p] == u'*')
        ++p;
    return p == pn;
}

// "*" and then `suffix`, which has no wildcards: the name ends with it.
template<typename View>
bool endsWithFolded(QStringView suffix, View name)
{
    const qsizetype n = name.size();
    const qsizetype sn = suffix.size();
    if (n < sn)
        return false;
    for (qsizetype k = 0; k < sn; ++k) {
        if (suffix[k].unicode() != fold(unitAt(name, n - sn + k)))
            return false;
    }
    return true;
}

QString foldPattern(QStringView pattern)
{
    QString out;
    out.reserve(pattern.size());
    for (QChar c : pattern)
        out.append(QChar(fold(c.unicode())));
    return out;
}

} // namespace

WildcardPattern::WildcardPattern(const QString &patternList)
{
    for (QStringView part : QStringView(patternList).split(u';', Qt::SkipEmptyParts)) {
        Part compiled;
        compiled.everything = part == u"*.*" || part == u"*";
        compiled.folded = foldPattern(part);
        // A name ends with the text after the star where it matches; the
        // text cannot start inside a pair of surrogates unless it starts
        // with the second half of one.
        const QStringView rest = QStringView(compiled.folded).mid(1);
        compiled.suffix = compiled.folded.startsWith(u'*') && !rest.isEmpty() && !rest.contains(u'*')
                          && !rest.contains(u'?') && !QChar::isLowSurrogate(rest.front().unicode());
        m_parts.append(std::move(compiled));
    }
}

template<typename View>
static bool matchesAny(const auto &parts, View name)
{
    for (const auto &part : parts) {
        if (part.everything)
            return true;
        if (part.suffix ? endsWithFolded(QStringView(part.folded).mid(1), name)
                        : matchFolded(QStringView(part.folded), name))
            return true;
    }
    return false;
}

bool WildcardPattern::matches(QStringView name) const
{
    return matchesAny(m_parts, name);
}

bool WildcardPattern::matches(QLatin1StringView name) const
{
    return matchesAny(m_parts, name);
}

} // namespace lumenaro
