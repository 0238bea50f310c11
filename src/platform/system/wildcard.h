// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QLatin1StringView>
#include <QStringView>

namespace lumenaro {

// A file list pattern: one or more patterns separated by ";". In each, "*"
// stands for any run of characters and "?" for exactly one; every other
// character, brackets included, stands for itself. Letters match in either
// case. "*.*" matches every name, also names without a dot. Empty patterns
// between the separators are ignored, and a pattern list with none left (the
// empty string, ";") matches nothing.
class WildcardPattern
{
public:
    WildcardPattern() = default;
    explicit WildcardPattern(const QString &patternList);

    bool matches(QStringView name) const;
    bool matches(QLatin1StringView name) const; // a plain ASCII name as read

private:
    struct Part
    {
        QString folded; // case-folded pattern text
        bool everything = false;
        bool suffix = false; // "*" and then text without wildcards
    };
    QList<Part> m_parts;
};

} // namespace lumenaro
