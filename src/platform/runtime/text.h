// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumenaro {

// The runtime's text operations. Positions count from 1.

inline QString rightChars(const QString &s, qsizetype n)
{
    return n >= s.size() ? s : s.right(n);
}

inline QString midFrom(const QString &s, qsizetype start)
{
    return start < 1 ? s : s.mid(start - 1);
}

inline qsizetype textLength(const QString &s)
{
    return s.size();
}

// Trims blanks (spaces) only, at both ends; tabs and other white space stay.
inline QString trimSpaces(const QString &s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(begin, end - begin);
}

inline QString upperCase(const QString &s)
{
    return s.toUpper();
}

inline QString charFromCode(int code)
{
    return QString(QChar(char16_t(code)));
}

// Exact and case-sensitive.
inline bool sameText(const QString &a, const QString &b)
{
    return a == b;
}

} // namespace lumenaro
