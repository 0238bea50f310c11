// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmdrag.h"

#include "form1.h"

#include "platform/runtime/accessibility.h"
#include "platform/runtime/assets.h"
#include "platform/controls/controls.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/system/filenames.h"
#include "platform/system/files.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/look.h"
#include "platform/runtime/messagebox.h"
#include "platform/runtime/screens.h"
#include "platform/pictures/picture.h"
#include "platform/errors/runtimeerror.h"
#include "platform/runtime/text.h"

namespace lumenaro {

FormWidget *frmDrag::build()
{
    auto *form = newForm(Qt::Window, QSize(twips(9480), twips(6795)));
    form->setWindowTitle(QStringLiteral("Lumenaro"));
    form->setPlacement(Placement::SystemDefault);
    form->setShowState(WindowShowState::Maximized);

    // In tab order.
    Drive1 = new DriveListBox(form);
    placeInTwips(Drive1, 0, 600, 855, 315);
    Drive1->setCursor(handPointer());

    File1 = new FileListBox(form);
    placeInTwips(File1, 0, 3120, 2295, 2430);
    File1->setCursor(handPointer());

    Dir1 = new DirListBox(form);
    placeInTwips(Dir1, 0, 960, 2295, 2115);
    Dir1->setCursor(handPointer());

    Image1 = new PictureBox(form);
    placeInTwips(Image1, 2400, 240, 6975, 6405);
    Image1->setCursor(zoomInPointer());
    Image1->setToolTip(QStringLiteral("Maxinimar imagen"));

    Label1 = new Label(QStringLiteral("Unidad"), form);
    placeInTwips(Label1, 120, 360, 855, 255);

    Label2 = new Label(QStringLiteral("Tipo de Archivo"), form);
    placeInTwips(Label2, 840, 360, 1215, 255);

    Text1 = new TextBox(form);
    placeInTwips(Text1, 840, 600, 1335, 285);
    Text1->setText(QStringLiteral("*.*"));

    cmdBorrar = new CommandButton(QStringLiteral("&Borrar"), form);
    placeInTwips(cmdBorrar, 0, 5880, 1095, 495);

    cmdCerrar = new CommandButton(QStringLiteral("&Cerra"), form);
    placeInTwips(cmdCerrar, 1200, 5880, 1095, 495);

    // The labels stack below the lists and boxes, "Tipo de Archivo" over
    // "Unidad" where their boxes overlap.
    Label2->lower();
    Label1->lower();

    // What screen readers call the controls.
    nameControl(Drive1, Label1);
    // Drive1 takes its accessible name from Label1, the one labelled "Unidad"; Text1 takes its
    // name from "Tipo de Archivo".
    nameControl(Text1, Label2);
    nameControl(Dir1, QStringLiteral("Carpetas"));
    nameControl(File1, QStringLiteral("Archivos"));
    nameControl(Image1, QStringLiteral("Vista previa"));

    // Tab follows the creation order above, then goes to the text box and the two buttons.
    QWidget::setTabOrder(Drive1, File1);
    QWidget::setTabOrder(File1, Dir1);
    QWidget::setTabOrder(Dir1, Image1);
    QWidget::setTabOrder(Image1, Text1);
    QWidget::setTabOrder(Text1, cmdBorrar);
    QWidget::setTabOrder(cmdBorrar, cmdCerrar);

    // Both lists share carpetaLeida and get it before File1's first setPath below, so the
    // hand-over is in place for the first folder read.
    Dir1->setHandOver(&carpetaLeida);
    File1->setHandOver(&carpetaLeida);

    // The three lists start on the current drive and folder.
    File1->setPath(Dir1->path());
    Drive1->setFocus();

    // Handlers are bound last, so the paths set above call none of them.
    Drive1->Change.bind([this] { Drive1_Change(); });
    Dir1->Change.bind([this] { Dir1_Change(); });
    Text1->Change.bind([this] { Text1_Change(); });
    Text1->LostFocus.bind([this] { Text1_LostFocus(); });
    cmdCerrar->Click.bind([this] { cmdCerrar_Click(); });
    File1->Click.bind([this] { File1_Click(); });
    cmdBorrar->Click.bind([this] { cmdBorrar_Click(); });
    Image1->Click.bind([this] { Image1_Click(); });
    return form;
}

void frmDrag::forgetControls()
{
    // Both loads are cancelled first, so no late result arrives for a window whose controls are
    // gone; the empty list and size drop the neighbours decoded ahead.
    vistaPrevia.cancel();
    vistaPrevia.prepare({}, QSize());
    vistaCompleta.cancel();
    // rutaImagen, archivoMostrado and carpetaLeida are left as they are; only the control pointers
    // are cleared.
    Drive1 = nullptr;
    File1 = nullptr;
    Dir1 = nullptr;
    Image1 = nullptr;
    Label1 = Label2 = nullptr;
    Text1 = nullptr;
    cmdBorrar = cmdCerrar = nullptr;
}

void frmDrag::Drive1_Change()
{
    // armErrorTrap returns the number of an error raised inside, or 0 when none was.
    const int errorNumber = armErrorTrap([this] {
        Dir1->setPath(Drive1->drive());
    });

    if (errorNumber == Err::DeviceUnavailable) {
        messageBox(QStringLiteral("La unidad especificada un esta preparada") + charFromCode(10)
                       + QStringLiteral("inserte un disco en el drive  ") + Drive1->drive(),
                   MsgBox::Information, QStringLiteral("Error de Unidad"));
        // Dir1 kept its folder, so its path puts the drive box back on the drive that is still
        // shown.
        Drive1->setDrive(Dir1->path());
    } else if (errorNumber != 0) {
        messageBox(QStringLiteral("Error en la aplicación."), MsgBox::Exclamation);
    }
}

void frmDrag::Dir1_Change()
{
    // The pattern goes back to "*.*" before the new folder is read, so the listing is not filtered
    // by what Text1 held.
    File1->setPattern(QStringLiteral("*.*"));
    File1->setPath(Dir1->path());
}

void frmDrag::Text1_Change()
{
    // Each change of the text refilters File1 at once with the text as typed.
    File1->setPattern(Text1->text());
}

void frmDrag::Text1_LostFocus()
{
    // An emptied box gets "*.*" back only when it loses focus, so it can be cleared while typing.
    if (sameText(Text1->text(), QString()))
        Text1->setTextValue(QStringLiteral("*.*"));
}

void frmDrag::cmdCerrar_Click()
{
    // This window is unloaded first; the BackToForm2 way then yields the window startProgram
    // named, Form2, which is loaded and shown.
    unloadWindow<frmDrag>();
    Window &form2 = windowAlong<BackToForm2>();
    loadWindow(form2);
    showWindow(form2);
}

namespace {

// A name ends in one of the endings the preview shows.
bool hasPictureEnding(const QString &name)
{
    // Only the last three characters count, trimmed and upper-cased: "foto.jpg" gives "JPG" and
    // matches, while "foto.jpeg" gives "PEG" and does not.
    const QString ending = upperCase(trimSpaces(rightChars(name, 3)));
    return sameText(ending, QStringLiteral("BMP")) || sameText(ending, QStringLiteral("GIF"))
        || sameText(ending, QStringLiteral("JPG"));
}

} // namespace

QString frmDrag::pathInFile1(const QString &name) const
{
    const QString folder = File1->path();
    const QString separator = QString(pathSeparator());
    // A folder that already ends in the separator takes the name directly; "/fotos" with "a.jpg"
    // gets a separator between them, giving "/fotos/a.jpg".
    if (sameText(midFrom(folder, textLength(folder)), separator))
        return folder + name;
    return folder + separator + name;
}

void frmDrag::File1_Click()
{
    // The trap's result is not looked at here.
    armErrorTrap([this] {
        // rutaImagen changes before clearPreview, so clearPreview's forget receives the newly
        // selected path.
        rutaImagen = pathInFile1(File1->fileName());
        clearPreview();

        const auto showLoaded = [this](const LoadedFile &loaded) { Image1_PictureReady(loaded); };
        if (hasPictureEnding(File1->fileName())) {
            // Read on a worker; only the part of the picture that fits in
            // the preview is decoded. The window answers meanwhile, a busy
            // pointer over the preview once it takes long enough to notice.
            vistaPrevia.request(rutaImagen, Image1->size(), true, showLoaded);
            showBusyLater(Image1, [this] { return vistaPrevia.isLoading(); });
        } else {
            // What is selected now is what a deletion reaches later.
            vistaPrevia.request(rutaImagen, QSize(), false, showLoaded);
            messageBox(QStringLiteral("Este archivo no posee una formato de imagen adecuado") + charFromCode(10)
                           + QStringLiteral("los formatos compatibles son *.JPG, *.GIF, *.BMP"),
                       MsgBox::Exclamation, QStringLiteral("Error de Carga de Imagen"));
        }
    });
}

void frmDrag::Image1_PictureReady(const LoadedFile &loaded)
{
    // A null Image1 means the controls are gone, so the result is dropped.
    if (!Image1)
        return;
    // What is shown now is what a deletion reaches later.
    archivoMostrado.adopt(loaded.path, loaded.held, loaded.holdError);
    Image1->setCursor(zoomInPointer());
    // Undecoded requests, those for files without a picture ending, stop here once the file is
    // held.
    if (!loaded.decode)
        return;

    const int errorNumber = armErrorTrap([this, &loaded] {
        // An error from the worker is raised again inside the trap, so it is handled like one
        // raised while showing; prepareNeighbours runs only when neither raised.
        if (loaded.error != 0)
            raiseError(loaded.error);
        setPicture(Image1, loaded.picture);
        prepareNeighbours();
    });

    // Only a failed picture load offers deletion; any other error number is passed over without a
    // message.
    if (errorNumber == Err::PictureLoadFailed) {
        const int answer = messageBox(QStringLiteral("ha ocurrido un error en carga de este archivo") + charFromCode(10)
                                          + QStringLiteral("para evitar problemas futuros se eliminara") + charFromCode(10)
                                          + QStringLiteral("este archivo del directorio actual de imagenes "),
                                      MsgBox::OkCancel | MsgBox::Critical, QStringLiteral("Error de Carga de Archivo"));
        if (answer == Answer::Ok) {
            // Not the "&Borrar" box's: a file gone meanwhile passes in silence.
            const int failed = armErrorTrap([this] { discardShownFile(); });
            // Nothing is told when the deletion succeeded or the file was already gone.
            if (failed != 0 && failed != Err::FileNotFound)
                tellNotDeleted(failed);
        }
    }
}

void frmDrag::prepareNeighbours()
{
    const int row = File1->selectedIndex();
    // With nothing selected (-1), the neighbours prepared before are left as they were.
    if (row < 0)
        return;
    QStringList around;
    // Row 5 gives rows 6 and 4, in that order; an empty name or one without a picture ending is
    // left out.
    for (const int neighbour : {row + 1, row - 1}) {
        const QString name = File1->entry(neighbour);
        if (!name.isEmpty() && hasPictureEnding(name))
            around.append(pathInFile1(name));
    }
    // Each call hands over the whole list, even an empty one, with the preview's size to decode
    // them at.
    vistaPrevia.prepare(around, Image1->size());
}

void frmDrag::cmdBorrar_Click()
{
    const int errorNumber = armErrorTrap([this] {
        const int answer = messageBox(QStringLiteral("Esta Ud seguro que desea eliminar este archivo "),
                                      MsgBox::YesNo | MsgBox::Information, QStringLiteral("Eliminar Archivo"));
        // clearPreview runs only when the file went to the trash or was deleted; "No" at either
        // question keeps the preview.
        if (answer == Answer::Yes && discardShownFile())
            clearPreview();
    });

    if (errorNumber == Err::FileNotFound) {
        messageBox(QStringLiteral("Este archivo ya fue eliminado del disco") + charFromCode(10)
                       + QStringLiteral("debe actualizar la lista de archivos"),
                   MsgBox::Information, QStringLiteral("Informacion de sistema"));
        // The preview of the vanished file is cleared as if it had been deleted.
        clearPreview();
    } else if (errorNumber != 0 && !rutaImagen.isEmpty()) {
        // A file that stays says why; with nothing selected there is none.
        tellNotDeleted(errorNumber);
    }
}

// Asks at pictureRegionLimit() rather than at the preview's size, and for rutaImagen whatever its
// ending, so a file without a picture ending is tried as well.
void frmDrag::Image1_Click()
{
    // The picture is read on a worker; the full view comes up when it is
    // ready, or its failure is told instead.
    vistaCompleta.request(rutaImagen, pictureRegionLimit(), true,
                          [this](const LoadedFile &loaded) { Form1_PictureReady(loaded); });
    showBusyLater(Image1, [this] { return vistaCompleta.isLoading(); });
}

void frmDrag::Form1_PictureReady(const LoadedFile &loaded)
{
    // The zoom pointer comes back before the error check, so it is restored on a failure too.
    if (Image1)
        Image1->setCursor(zoomInPointer());
    // The error leaves this callback, and nothing is shown full screen.
    if (loaded.error != 0)
        raiseError(loaded.error);
    Form1 &fullView = windowInstance<Form1>();
    // The picture goes in before the window is loaded and shown.
    setPicture(fullView, loaded.picture);
    loadWindow(fullView);
    // A screen reader hears which picture fills the screen.
    fullView.form()->setAccessibleDescription(loaded.path.mid(loaded.path.lastIndexOf(pathSeparator()) + 1));
    showWindow(fullView);
}

void frmDrag::clearPreview()
{
    // Cancelled first, so a preview still loading cannot repaint Image1 after it is cleared.
    vistaPrevia.cancel();
    if (Image1)
        Image1->setCursor(zoomInPointer());
    archivoMostrado.forget(rutaImagen);
    setPicture(Image1, Picture());
}

namespace {

// Why no trash could take the file, as the person is told.
QString noTrashReason(native::Why why)
{
    // Any reason not listed here falls to the default text.
    switch (why) {
    case native::Why::NoHome:
        return QStringLiteral("No se encuentra la Papelera de su carpeta personal y no se puede crear.");
    case native::Why::TrashUnsafe:
        return QStringLiteral("La carpeta de la Papelera no es segura: es un enlace o pertenece a otro usuario.");
    case native::Why::TrashFull:
        return QStringLiteral("No queda espacio libre en la unidad de la Papelera.");
    case native::Why::OtherFileSystem:
        return QStringLiteral("La Papelera está en otra unidad o en otro sistema de archivos.");
    case native::Why::RecycleBin:
        return QStringLiteral("La Papelera de reciclaje no admite este archivo.");
    case native::Why::PathTooLong:
        return QStringLiteral("La ruta del archivo es demasiado larga para la Papelera de reciclaje.");
    case native::Why::InUse: return QStringLiteral("El archivo está en uso por otro programa.");
    default:
        return QStringLiteral("No se puede crear una Papelera en esta unidad.");
    }
}

// Why a file could not be deleted, as the person is told.
QString notDeletedReason(int errorNumber, native::Why why)
{
    // A cause the system gave takes precedence over the error number; without one,
    // PermissionDenied has its own text, and any other number gets its runtime description plus a
    // full stop.
    switch (why) {
    case native::Why::ReadOnlyVolume: return QStringLiteral("La unidad es de solo lectura.");
    case native::Why::ReadOnlyFolder:
        return QStringLiteral("La carpeta es de solo lectura o no tiene permiso para modificarla.");
    case native::Why::InUse: return QStringLiteral("El archivo está en uso por otro programa.");
    default: break;
    }
    if (errorNumber == Err::PermissionDenied)
        return QStringLiteral("No tiene permiso para eliminar este archivo.");
    return errorDescription(errorNumber) + QLatin1Char('.');
}

} // namespace

bool frmDrag::discardShownFile()
{
    // Files read before would still list it.
    carpetaLeida.withdraw();
    // On failure, archivoMostrado.why() gives the reason shown in the question below.
    if (archivoMostrado.moveToTrash(rutaImagen))
        return true;
    // No trash here: nothing is deleted for good unless the person says so.
    const int answer = messageBox(QStringLiteral("No se puede mover el archivo a la Papelera.") + charFromCode(10)
                                      + noTrashReason(archivoMostrado.why()) + charFromCode(10)
                                      + QStringLiteral("¿Desea eliminarlo definitivamente?"),
                                  MsgBox::YesNo | MsgBox::Exclamation | MsgBox::DefaultButton2,
                                  QStringLiteral("Eliminar Archivo"));
    // DefaultButton2 makes No the default button, so Enter keeps the file.
    if (answer != Answer::Yes)
        return false;
    // Any error raised here leaves the function before it returns true; both callers run it inside
    // armErrorTrap.
    archivoMostrado.deleteForGood(rutaImagen);
    return true;
}

void frmDrag::tellNotDeleted(int errorNumber)
{
    // why() comes from the last attempt on archivoMostrado, so the reason matches the deletion
    // that just failed.
    messageBox(QStringLiteral("No se pudo eliminar el archivo.") + charFromCode(10)
                   + notDeletedReason(errorNumber, archivoMostrado.why()),
               MsgBox::Exclamation, QStringLiteral("Eliminar Archivo"));
}

} // namespace lumenaro
