// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.h"

#include "commandline.h"
#include "form2.h"
#include "form3.h"
#include "projectrecord.h"

#include "browser/frmdrag.h"

#include "platform/controls/dirlistbox.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/controls.h"
#include "platform/errors/runtimeerror.h"
#include "platform/runtime/events.h"
#include "platform/runtime/look.h"
#include "platform/runtime/process.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/translations.h"
#include "platform/runtime/windowtitle.h"
#include "platform/system/folderpaths.h"
#include "platform/system/programarguments.h"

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
    // Must come before the next line, whose QLocale() returns this new default; the translations
    // installed follow it.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    installQtTranslations(QLocale());
    // Closing or unloading every window does not make Qt leave the event loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    QApplication::setFont(defaultFont());
}

namespace {

// The picture's drive, then its folder, then its name, each chosen in the
// browser as a person chooses it.
void openInBrowser(const FolderAndName &picture)
{
    // Four separate steps, each looking its window up again and checking that it is visible, so a
    // step that did not bring the browser up makes the later ones do nothing.
    raiseOutsideHandlers([] {
        Form2 &menu = windowInstance<Form2>();
        if (menu.isVisible())
            menu.cmdInicio->click();
    });
    // The folder is captured by copy, so the step does not depend on the caller's object.
    raiseOutsideHandlers([folder = picture.folder] {
        frmDrag &browser = windowInstance<frmDrag>();
        if (browser.isVisible())
            browser.Drive1->setDrive(folder);
    });
    raiseOutsideHandlers([folder = picture.folder] {
        frmDrag &browser = windowInstance<frmDrag>();
        if (!browser.isVisible())
            return;
        try {
            browser.Dir1->setFolder(folder);
        } catch (const RuntimeError &e) {
            // Only a missing folder is passed over; any other error is thrown on out of this step.
            if (e.errorNumber() != Err::PathNotFound)
                throw;
        }
    });
    if (picture.name.isEmpty())
        return;
    raiseOutsideHandlers([picture] {
        frmDrag &browser = windowInstance<frmDrag>();
        // Selects only when the file list shows the picture's folder: if that folder was not
        // found, a file of the same name in the folder shown is left alone.
        if (!browser.isVisible() || browser.File1->path() != picture.folder)
            return;
        // The first exact, case-sensitive match of the name wins.
        for (int row = 0; row < browser.File1->count(); ++row) {
            if (browser.File1->entry(row) == picture.name) {
                browser.File1->setSelectedIndex(row);
                return;
            }
        }
    });
}

} // namespace

void startProgram(const QString &picture)
{
    WindowRegistry *registry = WindowRegistry::current();
    // Set before any window loads, so cmdCerrar_Click can follow BackToForm2 to Form2.
    registry->setWay<frmDrag::BackToForm2, Form2>();
    registry->start([] { loadWindow<Form3>(); });
    // Nothing is opened when there is no picture or the start has already ended the program.
    if (!picture.isEmpty() && !registry->hasEnded())
        openInBrowser(splitFilePath(picture));
}

int runProgram(int argc, char *argv[])
{
    // --help and --version are answered before Qt, which needs a display.
    if (const std::optional<int> answered = answerCommandLine(argc, argv, stdout))
        return *answered;
    ApplicationArguments arguments(endOfOptions(argc, argv), argv);
    QApplication app(arguments.count(), arguments.values());
    // A result of 0 or less means the command line names no picture.
    const int picturePlace = pictureArgument(argc, argv, arguments.leftByQt());
    applyProjectRecord();
    // Declared after app, so it is destroyed before it.
    WindowRegistry registry;
    endOnRequestFromOutside();
    startProgram(picturePlace > 0 ? programArgumentPath(picturePlace, argv) : QString());
    // A start that has already ended returns 0 without entering the event loop.
    if (registry.hasEnded())
        return 0;
    return app.exec();
}

} // namespace lumenaro
