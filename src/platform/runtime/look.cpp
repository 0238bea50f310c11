// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/look.h"

#include <QApplication>
#include <QPalette>

namespace lumenaro {

// Registers fallback faces for the two family names that windows use. When the named family is not
// installed, Qt tries the listed ones in order, so "MS Sans Serif" resolves to the first of these
// present.
void installFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    QFont::insertSubstitutions(QStringLiteral("MS Serif"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Times New Roman"), QStringLiteral("Serif")});
}

QFont namedFont(const QString &family, double pointSize, bool bold)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // The hint is picked from the name. "MS Serif" gets Serif, and "MS Sans Serif", which contains
    // both words, gets SansSerif. It steers Qt's own fallback when no listed substitute is found.
    font.setStyleHint(family.contains(QLatin1String("Serif")) && !family.contains(QLatin1String("Sans"))
                          ? QFont::Serif
                          : QFont::SansSerif);
    return font;
}

QFont defaultFont()
{
    return namedFont(QStringLiteral("MS Sans Serif"), 8);
}

QColor activeTitleTextColour()
{
    // The text colour of the Active palette group's selection highlight serves as the title text
    // colour.
    return QApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
}

} // namespace lumenaro
