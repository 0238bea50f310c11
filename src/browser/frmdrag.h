// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls/folderhandover.h"
#include "platform/controls/pictureloads.h"
#include "platform/runtime/registry.h"
#include "platform/system/files.h"

#include <QString>

namespace lumenaro {

class CommandButton;
class DirListBox;
class DriveListBox;
class FileListBox;
class Label;
class PictureBox;
class TextBox;

// The picture browser.
class frmDrag : public Window
{
public:
    // Form-level variable: the full path of the file selected last. It
    // belongs to the instance and outlives the window.
    QString rutaImagen;
    // The file rutaImagen named when it was shown, held so that a deletion
    // reaches that file and no other.
    ShownFile archivoMostrado;
    // A folder opened in Dir1 is read once for Dir1 and File1: Dir1 hands
    // its files over here.
    FolderHandOver carpetaLeida;
    // The preview's and the full view's pictures, loaded on workers.
    PictureLoader vistaPrevia;
    PictureLoader vistaCompleta;

    DriveListBox *Drive1 = nullptr;
    FileListBox *File1 = nullptr;
    DirListBox *Dir1 = nullptr;
    PictureBox *Image1 = nullptr;
    Label *Label1 = nullptr;
    Label *Label2 = nullptr;
    TextBox *Text1 = nullptr;
    CommandButton *cmdBorrar = nullptr;
    CommandButton *cmdCerrar = nullptr;

    // The way "&Cerra" goes back to the main menu, Form2, which the start
    // names (WindowRegistry::setWay()).
    struct BackToForm2 {};

    void Drive1_Change();
    void Dir1_Change();
    void Text1_Change();
    void Text1_LostFocus();
    void cmdCerrar_Click();
    void File1_Click();
    void cmdBorrar_Click();
    void Image1_Click();
    // A file selected in File1 has been read: its picture, or why not.
    void Image1_PictureReady(const LoadedFile &loaded);
    // The picture Image1_Click asked for has been read.
    void Form1_PictureReady(const LoadedFile &loaded);

protected:
    FormWidget *build() override;
    void forgetControls() override;

private:
    void clearPreview();
    // Decodes the pictures listed just above and below the selected one.
    void prepareNeighbours();
    // The full path of a name in File1's folder.
    QString pathInFile1(const QString &name) const;
    // Sends the shown file to the trash or, where none can be had and the
    // person says so, deletes it for good; false when it was kept.
    bool discardShownFile();
    // Tells why a deletion failed and the file stays.
    void tellNotDeleted(int errorNumber);
};

} // namespace lumenaro
