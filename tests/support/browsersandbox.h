// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lumenaro {
class frmDrag;
}

namespace lumenaro::test {

// A sandbox for one browser test: a folder of pictures as the process's
// current folder, a USB stick that is there and a CD drive with no disc.
//
//   root/pics: foto.jpg, FOTO2.JPG, dibujo.Bmp, anim.gif, notas.txt, sub/
//   root/usb:  stick.jpg, fotos/           (drive "root/usb [USB]")
//   root/cd:   missing                     (drive "root/cd [CD]")
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();

    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString usbText() const { return usb + QStringLiteral(" [USB]"); }
    QString cdText() const { return root + QStringLiteral("/cd [CD]"); }

    QTemporaryDir dir;
    // The user's data folder while the sandbox lasts ($XDG_DATA_HOME), which
    // holds the trash that deleted files go to: userData/Trash.
    QTemporaryDir userData;
    QString root, pics, usb, previous, trash;
    QImage picture; // the 64 x 48 picture of blocks in every picture file

private:
    QByteArray m_previousUserData;
};

// Whether a name exists, a link that leads nowhere included.
bool exists(const QString &path);

// --- Driving the browser as a person does -----------------------------------

frmDrag &browser();
// Clicks "Inicial Secion" in the main menu; true when the browser shows.
bool openBrowser();
// The names the file list shows (escaped, see filenames.h).
QStringList listedFiles();
// Clicks a listed name in the file list; false when it is not listed or the
// click did not highlight it.
bool selectFile(const QString &name);
// Clicks the preview with the mouse.
void clickPreview();

// --- What a folder holds ------------------------------------------------------

// Every entry of a folder and what it is, by native name: a file's bytes
// hashed, a link's target, "folder" for a folder (not entered).
using FolderState = QMap<QByteArray, QByteArray>;
FolderState folderState(const QString &folder);

} // namespace lumenaro::test
