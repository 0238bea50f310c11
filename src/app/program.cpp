// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.h"

#include "commandline.h"
#include "form2.h"
#include "form3.h"
#include "projectrecord.h"

#include "browser/frmdrag.h"

#include "platform/runtime/look.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/translations.h"
#include "platform/runtime/windowtitle.h"

#include <QApplication>
#include <QLocale>

namespace lumenaro {

void applyProjectRecord()
{
    setApplicationNameAsShown(QString::fromLatin1(ProjectRecord::applicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProjectRecord::versionText));
    // Window titles are exactly the captions the windows define (no display
    // name appended); the desktop matches windows to their entry by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ProjectRecord::applicationId));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    installQtTranslations(QLocale());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    QApplication::setFont(defaultFont());
}

void startProgram()
{
    WindowRegistry *registry = WindowRegistry::current();
    // The windows that others open by name.
    registry->addKind<Form2>(QStringLiteral("Form2"));
    registry->addKind<frmDrag>(QStringLiteral("frmDrag"));
    registry->start([] { loadWindow<Form3>(); });
}

int runProgram(int argc, char *argv[])
{
    // --help and --version are answered before Qt, which needs a display.
    if (const std::optional<int> answered = answerCommandLine(argc, argv, stdout))
        return *answered;
    ApplicationArguments arguments(argc, argv);
    QApplication app(arguments.count(), arguments.values());
    applyProjectRecord();
    WindowRegistry registry;
    startProgram();
    if (registry.hasEnded())
        return 0;
    return app.exec();
}

} // namespace lumenaro
