// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumenaro {

void installQtTranslations(const QLocale &locale)
{
    // The application owns the translator once it is installed.
    auto *translator = new QTranslator(QCoreApplication::instance());
    // For a German locale this tries files such as qtbase_de.qm in Qt's translations directory;
    // when none loads, the translator is deleted.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace lumenaro
