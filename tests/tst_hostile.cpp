// SPDX-License-Identifier: GPL-3.0-or-later
// The browser on a hostile file system: folders and files that vanish or
// change under it, unreadable folders, names that look like shell commands,
// links that loop, a drive that goes away, a read-only file system and names
// no keyboard types. Every failure that no handler traps must end in the
// dispatch boundary's message, and the window must stay usable.
#include "support/browsersandbox.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"
#include "support/unprivileged.h"

#include "app/program.h"
#include "app/projectrecord.h"
#include "browser/form1.h"
#include "browser/frmdrag.h"
#include "platform/controls/controls.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/system/filenames.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/messagebox.h"
#include "platform/errors/runtimeerror.h"
#include "platform/system/volumes.h"

#include <QDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

const QString lf = QStringLiteral("\n");

// The question "&Borrar" asks.
const QString deleteQuestion = QStringLiteral("Esta Ud seguro que desea eliminar este archivo ");

// What a deletion that fails and keeps the file says.
QString notDeletedText(const QString &why)
{
    return QStringLiteral("No se pudo eliminar el archivo.\n") + why;
}
const QString readOnlyVolume = QStringLiteral("La unidad es de solo lectura.");
const QString readOnlyFolder = QStringLiteral("La carpeta es de solo lectura o no tiene permiso para modificarla.");

QString fileGoneText()
{
    return QStringLiteral("Este archivo ya fue eliminado del disco") + lf
           + QStringLiteral("debe actualizar la lista de archivos");
}

// What a file list entry is turned into before it is selected.
enum class Mutation { Removed, Folder, Pipe, LinkToFolder, BrokenLink, Emptied };

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

    std::unique_ptr<Sandbox> box;
    std::unique_ptr<RuntimeFixture> rt;
    QString healthy; // a folder with one good picture, to prove the window still works

    // Opens a folder in the folder list as a person does: highlight, Enter.
    void openFolderByKey(const QString &path)
    {
        DirListBox *dir = browser().Dir1;
        int row = -1;
        for (int i = 0; i < dir->count(); ++i) {
            if (dir->entry(i) == path)
                row = i;
        }
        QVERIFY2(row >= 0, qPrintable(displayText(path)));
        dir->setCurrentRow(row);
        QTest::keyClick(dir, Qt::Key_Return);
    }

    // Picks a drive in the drive list as a person does.
    void pickDrive(const QString &text)
    {
        DriveListBox *drives = browser().Drive1;
        const int row = drives->findText(displayText(text));
        QVERIFY2(row >= 0, qPrintable(text));
        drives->setCurrentIndex(row);
        Q_EMIT drives->activated(row);
    }

    // The messages shown since the last check, then forgets them.
    QStringList takePrompts()
    {
        QStringList prompts;
        for (const MessageRequest &m : rt->messages())
            prompts << m.prompt;
        rt->clearMessages();
        return prompts;
    }

    // Accepts the offer to delete the damaged picture `name` in a folder
    // whose files may not be removed: the deletion fails untrapped and ends
    // in the boundary's message.
    // Accepts the offer to delete a damaged picture that cannot be deleted:
    // the person is told why.
    void acceptFailingOffer(const QString &name, const QString &why)
    {
        rt->answer({Answer::Ok});
        QVERIFY(selectFile(name));
        QCOMPARE(rt->messages().size(), 2);
        QCOMPARE(rt->messages().at(0).flags, MsgBox::OkCancel | MsgBox::Critical);
        QCOMPARE(rt->messages().at(1).prompt, notDeletedText(why));
        QCOMPARE(rt->messages().at(1).flags, MsgBox::Exclamation);
        QCOMPARE(rt->messages().at(1).title, QStringLiteral("Eliminar Archivo"));
        rt->clearMessages();
    }

    // Opens the selected picture in the full view and closes it, then
    // deletes it with "&Borrar": one question, nothing more.
    void viewFullThenDelete()
    {
        clickPreview();
        QCOMPARE(windowInstance<Form1>().form()->pictureSize(), box->picture.size());
        windowInstance<Form1>().Form_Click();

        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QCOMPARE(takePrompts().size(), 1);
    }

    // After whatever happened, the window still browses and previews.
    void checkStillUsable()
    {
        rt->clearMessages();
        QVERIFY(browser().isVisible());
        QVERIFY(!rt->registry().hasEnded());
        browser().Dir1->setFolder(healthy);
        QCOMPARE(browser().File1->path(), healthy);
        QCOMPARE(listedFiles(), QStringList({QStringLiteral("sana.jpg")}));
        QVERIFY(selectFile(QStringLiteral("sana.jpg")));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        clickPreview();
        QVERIFY(windowInstance<Form1>().isVisible());
        windowInstance<Form1>().Form_Click();
        QVERIFY(!windowInstance<Form1>().isLoaded());
        QCOMPARE(takePrompts(), QStringList());
    }

private Q_SLOTS:
    void initTestCase() { applyProjectRecord(); }

    void init()
    {
        box = std::make_unique<Sandbox>();
        rt = std::make_unique<RuntimeFixture>();
        healthy = box->root + QStringLiteral("/sana");
        QVERIFY(QDir().mkpath(healthy));
        QVERIFY(writeJpeg(healthy + QStringLiteral("/sana.jpg"), box->picture));
        startProgram();
        QVERIFY(openBrowser());
    }

    void cleanup()
    {
        rt.reset();
        box.reset();
    }

    void shownFolderRemoved()
    {
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        QVERIFY(QDir(box->pics).removeRecursively());

        // Still listed: selecting it shows nothing and says nothing.
        QVERIFY(selectFile(QStringLiteral("FOTO2.JPG")));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        QCOMPARE(browser().rutaImagen, box->pics + QStringLiteral("/FOTO2.JPG"));

        // "&Borrar": the question, then the file is reported gone.
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QCOMPARE(takePrompts(), QStringList({deleteQuestion, fileGoneText()}));
        QVERIFY(browser().Image1->pictureSize().isEmpty());

        // The preview: its folder is gone.
        clickPreview();
        QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PathNotFound)}));
        QVERIFY(!windowInstance<Form1>().isLoaded());

        // Opening a listed subfolder of the vanished folder.
        openFolderByKey(box->pics + QStringLiteral("/sub"));
        QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PathNotFound)}));
        QCOMPARE(browser().Dir1->path(), box->pics);

        // Typing a pattern lists what the folder has now: nothing.
        browser().Text1->setTextValue(QStringLiteral("*.jpg"));
        QCOMPARE(listedFiles(), QStringList());
        QCOMPARE(takePrompts(), QStringList());

        // The drive of the vanished folder opens the root instead.
        pickDrive(box->usbText());
        pickDrive(QStringLiteral("/"));
        QCOMPARE(takePrompts(), QStringList());
        QCOMPARE(browser().Dir1->path(), QStringLiteral("/"));
        checkStillUsable();
    }

    void listedFileChanged_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("previewError"); // what the full view reports
        QTest::addColumn<bool>("deleted");      // "&Borrar" removes the name
        QTest::addColumn<bool>("reportedGone"); // "&Borrar" says it was already gone
        QTest::addColumn<QString>("toldWhy");   // "&Borrar" says why it could not delete it
        const QString none;
        QTest::newRow("removed") << int(Mutation::Removed) << int(Err::FileNotFound) << false << true << none;
        QTest::newRow("replaced by a folder") << int(Mutation::Folder) << int(Err::FileAccess) << false << false
                                              << QStringLiteral("Error de acceso a la ruta o el archivo.");
        QTest::newRow("replaced by a pipe") << int(Mutation::Pipe) << int(Err::FileAccess) << true << false << none;
        QTest::newRow("replaced by a link to a folder") << int(Mutation::LinkToFolder) << int(Err::FileAccess) << true
                                                        << false << none;
        QTest::newRow("replaced by a broken link") << int(Mutation::BrokenLink) << int(Err::FileNotFound) << true
                                                   << false << none;
        QTest::newRow("emptied") << int(Mutation::Emptied) << int(Err::InvalidPicture) << true << false << none;
    }
    void listedFileChanged()
    {
        QFETCH(int, change);
        QFETCH(int, previewError);
        QFETCH(bool, deleted);
        QFETCH(bool, reportedGone);
        QFETCH(QString, toldWhy);
        const QString path = box->pics + QStringLiteral("/foto.jpg");
        QVERIFY(selectFile(QStringLiteral("anim.gif")));
        const FolderState others = [&] {
            FolderState state = folderState(box->pics);
            state.remove("foto.jpg");
            return state;
        }();

        if (change != int(Mutation::Emptied))
            QVERIFY(QFile::remove(path));
        switch (Mutation(change)) {
        case Mutation::Removed: break;
        case Mutation::Folder: QVERIFY(QDir().mkdir(path)); break;
        case Mutation::Pipe: QCOMPARE(::mkfifo(nativePath(path).constData(), 0644), 0); break;
        case Mutation::LinkToFolder: QCOMPARE(::symlink("sub", nativePath(path).constData()), 0); break;
        case Mutation::BrokenLink: QCOMPARE(::symlink("nada.jpg", nativePath(path).constData()), 0); break;
        case Mutation::Emptied: QVERIFY(writeNativeFile(path, QByteArray())); break;
        }

        // Selected: nothing shown, nothing said, nothing offered.
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(browser().Image1->pictureSize().isEmpty());

        clickPreview();
        QCOMPARE(takePrompts(), QStringList({boundaryText(previewError)}));
        QVERIFY(!windowInstance<Form1>().isLoaded());

        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QStringList expected({deleteQuestion});
        if (reportedGone)
            expected << fileGoneText();
        if (!toldWhy.isEmpty())
            expected << notDeletedText(toldWhy);
        QCOMPARE(takePrompts(), expected);
        QCOMPARE(exists(path), !deleted && !reportedGone);
        FolderState after = folderState(box->pics);
        after.remove("foto.jpg");
        QCOMPARE(after, others);
        QVERIFY(QFileInfo(box->pics + QStringLiteral("/sub")).isDir());
        checkStillUsable();
    }

    void unreadableFolder()
    {
        LUMENARO_RUN_UNPRIVILEGED_AS_ROOT();
        const QString closed = box->pics + QStringLiteral("/cerrada");
        const QString blind = box->pics + QStringLiteral("/ciega");
        const QString locked = box->pics + QStringLiteral("/bloqueada.jpg");
        const QString readOnly = box->root + QStringLiteral("/solo-lectura");
        for (const QString &folder : {closed, blind, readOnly}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeJpeg(folder + QStringLiteral("/dentro.jpg"), box->picture));
        }
        QVERIFY(writeNativeFile(readOnly + QStringLiteral("/rota.jpg"), damagedJpeg(box->picture)));
        QVERIFY(writeJpeg(locked, box->picture));
        QCOMPARE(::chmod(nativePath(closed).constData(), 0), 0);
        QCOMPARE(::chmod(nativePath(blind).constData(), 0311), 0); // entered, not read
        QCOMPARE(::chmod(nativePath(readOnly).constData(), 0555), 0);
        QCOMPARE(::chmod(nativePath(locked).constData(), 0), 0);
        // Everything back as it was for the removal of the sandbox.
        struct Restore
        {
            QList<QByteArray> paths;
            ~Restore()
            {
                for (const QByteArray &p : paths)
                    ::chmod(p.constData(), 0755);
            }
        } restore{{nativePath(closed), nativePath(blind), nativePath(readOnly), nativePath(locked),
                   nativePath(box->pics)}};
        browser().Dir1->setFolder(box->pics);
        browser().File1->refresh();

        // Folders that cannot be read: the boundary reports it, the lists stay.
        for (const QString &folder : {closed, blind}) {
            openFolderByKey(folder);
            QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PermissionDenied)}));
            QCOMPARE(browser().Dir1->path(), box->pics);
            QCOMPARE(browser().File1->path(), box->pics);
        }

        // A file that cannot be read: nothing on selection, 70 on the preview.
        QVERIFY(selectFile(QStringLiteral("bloqueada.jpg")));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        clickPreview();
        QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PermissionDenied)}));
        QVERIFY(!windowInstance<Form1>().isLoaded());

        // The shown folder becomes unreadable while it is listed.
        QCOMPARE(::chmod(nativePath(box->pics).constData(), 0), 0);
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QCOMPARE(takePrompts(),
                 QStringList({deleteQuestion, notDeletedText(QStringLiteral("No tiene permiso para eliminar este archivo."))}));
        clickPreview();
        QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PermissionDenied)}));
        browser().Text1->setTextValue(QStringLiteral("*.gif"));
        QCOMPARE(listedFiles(), QStringList());
        QCOMPARE(::chmod(nativePath(box->pics).constData(), 0755), 0);
        QVERIFY(exists(box->pics + QStringLiteral("/foto.jpg")));

        // A folder whose files may not be removed: "&Borrar" removes nothing
        // and says why, and so does the offer for a damaged picture.
        browser().Dir1->setFolder(readOnly);
        QVERIFY(selectFile(QStringLiteral("dentro.jpg")));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QCOMPARE(takePrompts(), QStringList({deleteQuestion, notDeletedText(readOnlyFolder)}));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        QVERIFY(exists(readOnly + QStringLiteral("/dentro.jpg")));
        acceptFailingOffer(QStringLiteral("rota.jpg"), readOnlyFolder);
        QVERIFY(exists(readOnly + QStringLiteral("/rota.jpg")));

        // A drive whose mount point cannot be read is not ready.
        QCOMPARE(::chmod(nativePath(box->usb).constData(), 0), 0);
        restore.paths << nativePath(box->usb);
        pickDrive(box->usbText());
        QCOMPARE(rt->messages().size(), 1);
        QCOMPARE(rt->messages().first().title, QStringLiteral("Error de Unidad"));
        rt->clearMessages();
        QCOMPARE(browser().Drive1->drive(), QStringLiteral("/"));
        checkStillUsable();
    }

    void namesLikeShellCommands_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("command substitution") << QStringLiteral("$(rm -rf ~)");
        QTest::newRow("semicolon") << QStringLiteral("; ls");
        QTest::newRow("backquotes") << QStringLiteral("`touch pwned`");
        QTest::newRow("pipe") << QStringLiteral("| touch pwned");
        QTest::newRow("and") << QStringLiteral("x && touch pwned");
        QTest::newRow("quotes") << QStringLiteral("'\"; touch pwned; \"'");
        QTest::newRow("glob") << QStringLiteral("*");
        QTest::newRow("leading dash") << QStringLiteral("-rf --no-preserve-root");
        QTest::newRow("variable") << QStringLiteral("${HOME}");
    }
    void namesLikeShellCommands()
    {
        QFETCH(QString, name);
        // A home of the sandbox's own, with something in it to lose.
        const QString home = box->root + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home));
        QVERIFY(writeNativeFile(home + QStringLiteral("/importante.txt"), "no me borres"));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", nativePath(home));
        struct RestoreHome
        {
            QByteArray value;
            ~RestoreHome() { qputenv("HOME", value); }
        } restoreHome{oldHome};

        const QString folder = box->pics + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeJpeg(folder + QLatin1Char('/') + name + QStringLiteral(".jpg"), box->picture));
        QVERIFY(writeNativeFile(folder + QStringLiteral("/rota.jpg"), damagedJpeg(box->picture)));
        QVERIFY(writeGif(folder + QStringLiteral("/otra.gif"), indexedPicture(box->picture)));
        browser().Dir1->setFolder(box->pics);

        openFolderByKey(folder);
        QCOMPARE(browser().Dir1->path(), folder);
        QCOMPARE(browser().File1->path(), folder);
        QStringList listed = listedFiles();
        listed.sort();
        QStringList expected({name + QStringLiteral(".jpg"), QStringLiteral("otra.gif"), QStringLiteral("rota.jpg")});
        expected.sort();
        QCOMPARE(listed, expected);

        QVERIFY(selectFile(name + QStringLiteral(".jpg")));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        QCOMPARE(browser().rutaImagen, folder + QLatin1Char('/') + name + QStringLiteral(".jpg"));
        viewFullThenDelete();
        rt->answer({Answer::Ok});
        QVERIFY(selectFile(QStringLiteral("rota.jpg")));
        QCOMPARE(takePrompts().size(), 1);

        QCOMPARE(folderState(folder).keys(), QList<QByteArray>({"otra.gif"}));
        QCOMPARE(folderState(home).keys(), QList<QByteArray>({"importante.txt"}));
        for (const QString &place : {box->root, box->pics, home, QDir::currentPath()})
            QVERIFY2(!exists(place + QStringLiteral("/pwned")), qPrintable(place));
        QVERIFY(exists(box->pics + QStringLiteral("/foto.jpg")));
        checkStillUsable();
    }

    void fileLinksThatLoop()
    {
        // a.jpg -> b.jpg -> a.jpg, and a link to itself.
        QCOMPARE(::symlink("b.jpg", nativePath(box->pics + QStringLiteral("/a.jpg")).constData()), 0);
        QCOMPARE(::symlink("a.jpg", nativePath(box->pics + QStringLiteral("/b.jpg")).constData()), 0);
        QCOMPARE(::symlink("yo.gif", nativePath(box->pics + QStringLiteral("/yo.gif")).constData()), 0);
        browser().File1->refresh();
        QVERIFY(listedFiles().contains(QStringLiteral("a.jpg")));
        QVERIFY(listedFiles().contains(QStringLiteral("yo.gif")));
        const FolderState before = folderState(box->pics);

        for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("yo.gif")}) {
            QVERIFY(selectFile(name));
            QCOMPARE(takePrompts(), QStringList());
            QVERIFY(browser().Image1->pictureSize().isEmpty());
            clickPreview();
            QCOMPARE(takePrompts(), QStringList({boundaryText(Err::FileAccess)}));
            QVERIFY(!windowInstance<Form1>().isLoaded());
        }

        // Deleting a link in a loop removes that link alone.
        QVERIFY(selectFile(QStringLiteral("a.jpg")));
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QCOMPARE(takePrompts().size(), 1);
        FolderState expected = before;
        expected.remove("a.jpg");
        QCOMPARE(folderState(box->pics), expected);
        checkStillUsable();
    }

    void folderLinksThatLoop()
    {
        // "bucle" leads back to the folder it is in, "arriba" to its parent.
        QCOMPARE(::symlink(".", nativePath(box->pics + QStringLiteral("/bucle")).constData()), 0);
        QCOMPARE(::symlink("..", nativePath(box->pics + QStringLiteral("/sub/arriba")).constData()), 0);
        // Two links that lead to each other lead to no folder at all.
        QCOMPARE(::symlink("dos", nativePath(box->pics + QStringLiteral("/uno")).constData()), 0);
        QCOMPARE(::symlink("uno", nativePath(box->pics + QStringLiteral("/dos")).constData()), 0);
        browser().Dir1->setFolder(box->pics);
        QStringList folders;
        // Below the folder shown: its subfolders.
        bool below = false;
        for (int i = 0; i < browser().Dir1->count(); ++i) {
            if (below)
                folders << browser().Dir1->entry(i);
            below = below || browser().Dir1->entry(i) == box->pics;
        }
        QCOMPARE(folders, QStringList({box->pics + QStringLiteral("/bucle"), box->pics + QStringLiteral("/sub")}));

        // Going round the loop works until the system refuses the path.
        QString path = box->pics;
        int opened = 0;
        while (rt->messages().isEmpty() && opened < 100) {
            openFolderByKey(path + QStringLiteral("/bucle"));
            if (rt->messages().isEmpty()) {
                path += QStringLiteral("/bucle");
                QCOMPARE(browser().Dir1->path(), path);
                QVERIFY(browser().File1->count() > 0);
                ++opened;
            }
        }
        QVERIFY(opened >= 8);
        QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PathNotFound)}));
        QCOMPARE(browser().Dir1->path(), path); // still on the last folder that opened
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());

        // Up through "arriba" the same way.
        browser().Dir1->setFolder(box->pics + QStringLiteral("/sub"));
        openFolderByKey(box->pics + QStringLiteral("/sub/arriba"));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(listedFiles().contains(QStringLiteral("foto.jpg")));
        checkStillUsable();
    }

    void driveGoneWhileShown()
    {
        QVERIFY(writeJpeg(box->usb + QStringLiteral("/foto.jpg"), box->picture));
        pickDrive(box->usbText());
        QCOMPARE(browser().Dir1->path(), box->usb);
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());

        // The volume is unmounted and its mount point removed while the drive
        // is shown: the system's table no longer lists it.
        QVERIFY(QDir(box->usb).removeRecursively());
        const QString root = box->root;
        const auto withoutUsb = [root] {
            return QList<Volume>{{QStringLiteral("/"), QString()}, {root + QStringLiteral("/cd"), QStringLiteral("CD")}};
        };
        setVolumeSource(withoutUsb);
        QVERIFY(selectFile(QStringLiteral("stick.jpg")));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        clickPreview();
        QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PathNotFound)}));
        QVERIFY(!windowInstance<Form1>().isLoaded());
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QCOMPARE(takePrompts(), QStringList({deleteQuestion, fileGoneText()}));

        // Picking the drive shown changes nothing.
        pickDrive(box->usbText());
        QCOMPARE(takePrompts(), QStringList());
        QCOMPARE(browser().Dir1->path(), box->usb);

        // Away and back: it is not ready, and the drive list returns to the
        // folder shown.
        pickDrive(QStringLiteral("/"));
        QCOMPARE(takePrompts(), QStringList());
        QCOMPARE(browser().Dir1->path(), box->pics);
        pickDrive(box->usbText());
        QCOMPARE(rt->messages().size(), 1);
        const MessageRequest m = rt->messages().first();
        QCOMPARE(m.prompt, QStringLiteral("La unidad especificada un esta preparada") + lf
                               + QStringLiteral("inserte un disco en el drive  ") + box->usbText());
        QCOMPARE(m.flags, MsgBox::Information);
        QCOMPARE(m.title, QStringLiteral("Error de Unidad"));
        rt->clearMessages();
        QCOMPARE(browser().Drive1->drive(), QStringLiteral("/"));
        QCOMPARE(browser().Dir1->path(), box->pics);
        QCOMPARE(browser().Drive1->findText(displayText(box->usbText())), -1);

        // Back in, then unmounted altogether while shown: the drive stays
        // listed while it is selected, its files show nothing.
        QVERIFY(QDir().mkpath(box->usb));
        setVolumeSource([root] {
            return QList<Volume>{{QStringLiteral("/"), QString()},
                                 {root + QStringLiteral("/usb"), QStringLiteral("USB")},
                                 {root + QStringLiteral("/cd"), QStringLiteral("CD")}};
        });
        browser().Drive1->refresh();
        QVERIFY(writeJpeg(box->usb + QStringLiteral("/foto.jpg"), box->picture));
        pickDrive(box->usbText());
        QCOMPARE(takePrompts(), QStringList());
        QCOMPARE(browser().Dir1->path(), box->usb);
        QVERIFY(QDir(box->usb).removeRecursively());
        setVolumeSource(withoutUsb);
        browser().Drive1->refresh();
        QCOMPARE(browser().Drive1->drive(), box->usbText());
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QCOMPARE(takePrompts(), QStringList());
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        pickDrive(QStringLiteral("/"));
        QCOMPARE(takePrompts(), QStringList());
        browser().Drive1->refresh();
        QCOMPARE(browser().Drive1->findText(box->usbText()), -1);
        checkStillUsable();
    }

    void readOnlyFileSystem()
    {
        const QString mountPoint = box->root + QStringLiteral("/ro");
        QVERIFY(QDir().mkpath(mountPoint));
        const QByteArray where = nativePath(mountPoint);
        if (::mount("lumenaro-ro", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") != 0)
            QSKIP("no tmpfs can be mounted here");
        struct Unmount
        {
            QByteArray where;
            ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
        } unmount{where};
        QVERIFY(writeJpeg(mountPoint + QStringLiteral("/foto.jpg"), box->picture));
        QVERIFY(writeNativeFile(mountPoint + QStringLiteral("/rota.jpg"), damagedJpeg(box->picture)));
        if (::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
            QSKIP("the tmpfs cannot be made read-only here");
        const FolderState before = folderState(mountPoint);

        browser().Dir1->setFolder(mountPoint);
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());

        // "&Borrar": the question, and then why the file stays.
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QCOMPARE(takePrompts(), QStringList({deleteQuestion, notDeletedText(readOnlyVolume)}));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        QCOMPARE(folderState(mountPoint), before);

        // The offer for a damaged picture: accepted, it says why it failed.
        acceptFailingOffer(QStringLiteral("rota.jpg"), readOnlyVolume);
        QCOMPARE(folderState(mountPoint), before);
        QVERIFY(browser().Image1->pictureSize().isEmpty());

        clickPreview();
        QCOMPARE(takePrompts(), QStringList({boundaryText(Err::PictureLoadFailed)}));
        QVERIFY(!windowInstance<Form1>().isLoaded());
        checkStillUsable();
    }

    void namesNoKeyboardTypes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("line feed") << QByteArray("foto\nnueva.jpg");
        QTest::newRow("carriage return and tab") << QByteArray("foto\r\tvieja.gif");
        QTest::newRow("leading dash") << QByteArray("-rf.jpg");
        QTest::newRow("two leading dashes") << QByteArray("--help.bmp");
        QTest::newRow("only blanks before the dot") << QByteArray("   .jpg");
        QTest::newRow("backslash") << QByteArray("C:\\fotos\\foto.jpg");
        QTest::newRow("255 bytes") << QByteArray(251, 'a') + ".jpg";
        QByteArray wide;
        while (wide.size() < 250)
            wide += "\xC3\xB1"; // ñ in UTF-8
        QTest::newRow("255 bytes of two-byte characters") << wide + "x.gif";
        QTest::newRow("Latin-1, not UTF-8") << QByteArray("caf\xE9.bmp");
        QTest::newRow("bytes never in UTF-8") << QByteArray("\xFF\xFE\xC0\x80.jpg");
        QTest::newRow("cut UTF-8 sequence") << QByteArray("a\xE2\x82.gif");
        QTest::newRow("escape sequence") << QByteArray("\x1B[31mrojo.jpg");
    }
    void namesNoKeyboardTypes()
    {
        QFETCH(QByteArray, name);
        QVERIFY(name.size() <= 255);
        const QString path = nativeNamedPath(box->pics, name);
        const QByteArray ending = name.right(3).toLower();
        if (ending == "jpg")
            QVERIFY(writeJpeg(path, box->picture));
        else if (ending == "gif")
            QVERIFY(writeGif(path, indexedPicture(box->picture)));
        else
            QVERIFY(writeBmp(path, box->picture));
        browser().File1->refresh();
        const QString listedName = pathFromNative(name);
        QVERIFY(listedFiles().contains(listedName));
        FolderState expected = folderState(box->pics);
        expected.remove(name);

        QVERIFY(selectFile(listedName));
        QCOMPARE(takePrompts(), QStringList());
        QCOMPARE(browser().Image1->pictureSize(), box->picture.size());
        QCOMPARE(nativePath(browser().rutaImagen), nativePath(box->pics) + '/' + name);
        viewFullThenDelete();
        QCOMPARE(folderState(box->pics), expected);
        checkStillUsable();
    }
};

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
