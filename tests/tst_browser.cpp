// SPDX-License-Identifier: GPL-3.0-or-later
// The picture browser and the full view, driven through their handlers on
// real folders.
#include "support/browsersandbox.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "app/form2.h"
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
#include "platform/runtime/look.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// Line break used to join the lines of each multi-line message prompt that a test expects, so the
// expected text is built by concatenating the lines around it.
const QString lf = QStringLiteral("\n");

// A failed write is recorded as a test failure, but QVERIFY only returns from this helper, so the
// calling test keeps running after it.
void writeText(const QString &path, const QByteArray &bytes)
{
    QVERIFY(writeNativeFile(path, bytes));
}

// Colours close enough for a lossy format.
bool near(QColor a, QColor b, int tolerance = 24)
{
    // Each channel is compared separately and alpha is ignored. With the default tolerance of 24,
    // (100,100,100) against (120,90,124) passes with differences of 20, 10 and 24, while a
    // difference of 25 in any one channel fails.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Each test function runs against a fresh sandbox of folders and a fresh runtime fixture, with the
// browser already open. Message boxes are observed through rt->messages(), and the replies they
// return are queued beforehand with rt->answer.
class TestBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<Sandbox> box;
    // Declared after box, so default member destruction also tears the runtime down before the
    // sandbox, the same order that cleanup uses.
    std::unique_ptr<RuntimeFixture> rt;

    // Grabs what the preview control actually paints, so checks see where the picture is drawn and
    // the background around it, not just the decoded image.
    QImage preview() { return browser().Image1->grab().toImage(); }

private Q_SLOTS:
    // Runs once for the whole class, before the first init.
    void initTestCase() { applyProjectRecord(); }

    // The sandbox is created before the runtime fixture and program start, since windowAsDefined
    // expects the lists to open on box->pics. If openBrowser fails, the test stops here.
    void init()
    {
        box = std::make_unique<Sandbox>();
        rt = std::make_unique<RuntimeFixture>();
        startProgram();
        QVERIFY(openBrowser());
    }

    // Undoes init in reverse order, so nothing from one test's folders or recorded messages
    // reaches the next.
    void cleanup()
    {
        rt.reset();
        box.reset();
    }

    // Pins down the browser as opened: maximized over the available screen area, with a restored
    // size of 632x453. It also checks each control's geometry, caption, cursor hot spot and tab
    // order, and the initial listing.
    void windowAsDefined()
    {
        FormWidget *form = browser().form();
        QCOMPARE(form->windowTitle(), QStringLiteral("Lumenaro"));
        QVERIFY(form->windowState() & Qt::WindowMaximized);
        QCOMPARE(form->geometry().size(), QGuiApplication::primaryScreen()->availableGeometry().size());
        form->setWindowState(Qt::WindowNoState); // restored: the client area of the definition
        // The restored size is fixed and does not depend on the screen, unlike the maximized size
        // checked just above.
        QCOMPARE(form->size(), QSize(632, 453));
        form->setWindowState(Qt::WindowMaximized);
        // The browser is a top-level window with a frame. The full view is checked the other way
        // in fullView, where the window is frameless.
        QVERIFY(form->windowFlags() & Qt::Window);
        // Opening the browser leaves Form2 unloaded. rutaImagenOutlivesTheWindow shows cmdCerrar
        // bringing it up.
        QVERIFY(!windowInstance<Form2>().isLoaded());

        frmDrag &b = browser();
        QCOMPARE(b.Drive1->geometry(), QRect(0, 40, 57, 21));
        QCOMPARE(b.File1->geometry(), QRect(0, 208, 153, 162));
        QCOMPARE(b.Dir1->geometry(), QRect(0, 64, 153, 141));
        QCOMPARE(b.Image1->geometry(), QRect(160, 16, 465, 427));
        QCOMPARE(b.Label1->geometry(), QRect(8, 24, 57, 17));
        QCOMPARE(b.Label2->geometry(), QRect(56, 24, 81, 17));
        QCOMPARE(b.Text1->geometry(), QRect(56, 40, 89, 19));
        QCOMPARE(b.cmdBorrar->geometry(), QRect(0, 392, 73, 33));
        QCOMPARE(b.cmdCerrar->geometry(), QRect(80, 392, 73, 33));
        QCOMPARE(b.Label1->text(), QStringLiteral("Unidad"));
        QCOMPARE(b.Label2->text(), QStringLiteral("Tipo de Archivo"));
        QCOMPARE(b.Text1->text(), QStringLiteral("*.*"));
        QCOMPARE(b.cmdBorrar->text(), QStringLiteral("&Borrar"));
        QCOMPARE(b.cmdCerrar->text(), QStringLiteral("&Cerra"));
        QCOMPARE(b.Image1->toolTip(), QStringLiteral("Maxinimar imagen"));
        // The preview uses the same hot spot as the full view's cursor in fullView; the three
        // lists share a different one.
        QCOMPARE(b.Image1->cursor().hotSpot(), QPoint(9, 8));
        QCOMPARE(b.Drive1->cursor().hotSpot(), QPoint(12, 1));
        QCOMPARE(b.Dir1->cursor().hotSpot(), QPoint(12, 1));
        QCOMPARE(b.File1->cursor().hotSpot(), QPoint(12, 1));

        // Tab order and the first focus.
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(b.Drive1));
        // Walks the focus chain from Drive1, skipping widgets that take no focus or are not among
        // the six controls, such as labels or parts inside composite controls. A control that is
        // out of order therefore shows up as a mismatch at that step.
        QWidget *w = b.Drive1;
        const QList<QWidget *> order = {b.File1, b.Dir1, b.Image1, b.Text1, b.cmdBorrar, b.cmdCerrar};
        for (QWidget *next : order) {
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !order.contains(w));
            QCOMPARE(w, next);
        }

        // The lists start on the current drive and folder; the preview is empty.
        QCOMPARE(b.Drive1->drive(), QStringLiteral("/"));
        QCOMPARE(b.Dir1->path(), box->pics);
        QCOMPARE(b.File1->path(), box->pics);
        // Sorted without regard to case, and filtered by "*.*" so notas.txt appears. The sub
        // folder is not listed because File1 lists files only.
        QCOMPARE(listedFiles(), QStringList({"anim.gif", "dibujo.Bmp", "foto.jpg", "FOTO2.JPG", "notas.txt"}));
        QVERIFY(b.Image1->pictureSize().isEmpty());
    }

    // Setting the drive cascades from Drive1 through Dir1 to File1, all landing on box->usb.
    // Because File1's pattern falls back to "*.*" while Text1 still says "*.txt", stick.jpg is
    // listed.
    void driveChain()
    {
        frmDrag &b = browser();
        b.Text1->setTextValue(QStringLiteral("*.txt"));
        b.Drive1->setDrive(box->usbText());
        QCOMPARE(b.Drive1->drive(), box->usbText());
        QCOMPARE(b.Dir1->path(), box->usb);
        QCOMPARE(b.File1->path(), box->usb);
        QCOMPARE(b.File1->pattern(), QStringLiteral("*.*")); // reset by the nested Dir1_Change
        QCOMPARE(b.Text1->text(), QStringLiteral("*.txt"));   // the filter box keeps its text
        QCOMPARE(listedFiles(), QStringList({"stick.jpg"}));
        // The drive change on a ready drive raises no message at all.
        QVERIFY(rt->messages().isEmpty());
    }

    void driveNotReady()
    {
        frmDrag &b = browser();
        b.Drive1->setDrive(box->cdText());
        // Exactly one message for a drive that is not ready, and the selection then rolls back.
        QCOMPARE(rt->messages().size(), 1);
        const MessageRequest &m = rt->messages().first();
        // Expected verbatim, including the two spaces before the drive text.
        QCOMPARE(m.prompt, QStringLiteral("La unidad especificada un esta preparada") + lf
                               + QStringLiteral("inserte un disco en el drive  ") + box->cdText());
        QCOMPARE(m.flags, 64);
        QCOMPARE(m.title, QStringLiteral("Error de Unidad"));
        // Back on the drive of the folder still shown.
        QCOMPARE(b.Drive1->drive(), QStringLiteral("/"));
        QCOMPARE(b.Dir1->path(), box->pics);
        QCOMPARE(b.File1->path(), box->pics);
    }

    // File1's pattern follows Text1 on every edit, not only when the box loses focus.
    void filterFollowsEveryKeystroke()
    {
        frmDrag &b = browser();
        b.Text1->setFocus();
        b.Text1->selectAll();
        // Deleting the whole text while focused yields an empty pattern. The "*.*" substitution
        // tested in leavingTheFilterBox happens only on LostFocus.
        QTest::keyClick(b.Text1, Qt::Key_Delete);
        // The empty pattern, while the box is still focused, lists nothing.
        QCOMPARE(b.File1->pattern(), QString());
        QCOMPARE(b.File1->count(), 0);
        QStringList seen;
        // Typing '*', '.', 'j' gives the patterns "*", "*." and "*.j". No file ends in ".j", so
        // the list stays empty until "pg" completes "*.jpg".
        for (const QChar c : QStringLiteral("*.j")) {
            QTest::keyClick(b.Text1, c.toLatin1());
            seen << b.File1->pattern();
        }
        QCOMPARE(seen, QStringList({"*", "*.", "*.j"}));
        QCOMPARE(listedFiles(), QStringList());
        QTest::keyClick(b.Text1, 'p');
        QTest::keyClick(b.Text1, 'g');
        // FOTO2.JPG matches "*.jpg", so the pattern match ignores case.
        QCOMPARE(listedFiles(), QStringList({"foto.jpg", "FOTO2.JPG"}));

        // Another folder: "*.*" in the list, the box keeps its text.
        b.Dir1->setPath(box->pics + QStringLiteral("/sub"));
        QCOMPARE(b.File1->pattern(), QStringLiteral("*.*"));
        QCOMPARE(b.Text1->text(), QStringLiteral("*.jpg"));
    }

    void leavingTheFilterBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        // Only a truly empty box is replaced by "*.*". Blanks are kept as typed and become the
        // pattern, and a real pattern passes through unchanged.
        QTest::newRow("empty") << QString() << QStringLiteral("*.*");
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("   ");
        QTest::newRow("pattern") << QStringLiteral("*.gif") << QStringLiteral("*.gif");
    }
    void leavingTheFilterBox()
    {
        QFETCH(QString, text);
        QFETCH(QString, after);
        frmDrag &b = browser();
        b.Text1->setTextValue(text);
        // Raises the LostFocus event directly, so only the handler runs, with no real focus
        // change.
        b.Text1->LostFocus.raise();
        QCOMPARE(b.Text1->text(), after);
        QCOMPARE(b.File1->pattern(), after);
    }

    void previewOfEachFormat_data()
    {
        QTest::addColumn<QString>("name");
        // Each row differs in extension or its case, to show that all four spellings decode into
        // the preview.
        QTest::newRow("jpg") << QStringLiteral("foto.jpg");
        QTest::newRow("JPG") << QStringLiteral("FOTO2.JPG");
        QTest::newRow("Bmp") << QStringLiteral("dibujo.Bmp");
        QTest::newRow("gif") << QStringLiteral("anim.gif");
    }
    void previewOfEachFormat()
    {
        QFETCH(QString, name);
        QVERIFY2(selectFile(name), qPrintable(name));
        QVERIFY(rt->messages().isEmpty());
        // rutaImagen is the folder, a single "/", and the selected name.
        QCOMPARE(browser().rutaImagen, box->pics + QStringLiteral("/") + name);
        const QImage shot = preview();
        // Three points inside the picture are compared loosely to allow for lossy JPEG. (64, 10)
        // is the first column right of the 64-pixel-wide picture, and (200, 200) is well outside
        // it, so the preview draws the picture unscaled at the top left with button face colour
        // around it.
        for (const QPoint p : {QPoint(8, 8), QPoint(24, 8), QPoint(56, 40)})
            QVERIFY2(near(shot.pixelColor(p), box->picture.pixelColor(p)), qPrintable(name));
        QCOMPARE(shot.pixelColor(200, 200), buttonFaceColour());
        QCOMPARE(shot.pixelColor(64, 10), buttonFaceColour());
    }

    void refusedNameClearsThePreview()
    {
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        // Selecting a non-picture name after a shown picture raises one message, clears the
        // preview and still updates rutaImagen to the refused path.
        QVERIFY(selectFile(QStringLiteral("notas.txt")));
        QCOMPARE(rt->messages().size(), 1);
        const MessageRequest &m = rt->messages().first();
        QCOMPARE(m.prompt, QStringLiteral("Este archivo no posee una formato de imagen adecuado") + lf
                               + QStringLiteral("los formatos compatibles son *.JPG, *.GIF, *.BMP"));
        QCOMPARE(m.flags, 48);
        QCOMPARE(m.title, QStringLiteral("Error de Carga de Imagen"));
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        QCOMPARE(browser().rutaImagen, box->pics + QStringLiteral("/notas.txt"));
    }

    void namesThatEndLikeAPicture_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("refused");
        // Every row gets valid JPEG content, so only the name decides. "fotobmp" is accepted
        // without a dot, while "foto.jpeg", "foto.png", "ab" and the trailing blank are refused,
        // so the check looks at how the name ends.
        QTest::newRow("jpeg") << QByteArray("foto.jpeg") << true;
        QTest::newRow("png") << QByteArray("foto.png") << true;
        QTest::newRow("no dot") << QByteArray("fotobmp") << false;
        QTest::newRow("short") << QByteArray("ab") << true;
        QTest::newRow("trailing blank") << QByteArray("foto.jp ") << true;
    }
    void namesThatEndLikeAPicture()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, refused);
        // The name is given as raw bytes and turned into a real path, so the trailing blank
        // reaches the disk unchanged.
        const QString path = nativeNamedPath(box->pics, name);
        writeJpeg(path, box->picture);
        // File1 is not refreshed on its own when a file appears, so the new name is listed only
        // after this call.
        browser().File1->refresh();
        QVERIFY2(selectFile(pathFromNative(name)), name.constData());
        QCOMPARE(rt->messages().size(), refused ? 1 : 0);
        QCOMPARE(browser().Image1->pictureSize().isEmpty(), refused);
    }

    void otherContentUnderAPictureName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("no soy una imagen");
        QTest::newRow("empty") << QByteArray();
        // The explicit length 16 keeps the embedded zero bytes, which would otherwise end the
        // literal early.
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }
    void otherContentUnderAPictureName()
    {
        QFETCH(QByteArray, bytes);
        // A picture is shown first, so the later empty preview proves that the unreadable file
        // clears it.
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        writeText(box->pics + QStringLiteral("/otra.jpg"), bytes);
        browser().File1->refresh();
        QVERIFY(selectFile(QStringLiteral("otra.jpg")));
        // Not a damaged picture: no message and never an offer to delete.
        QVERIFY(rt->messages().isEmpty());
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        QVERIFY(exists(box->pics + QStringLiteral("/otra.jpg")));
    }

    void damagedPictureOffersDeletion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        // Per the row names, 1 is the "OK" reply that deletes and 2 the "Cancel" reply that keeps
        // the file.
        QTest::newRow("OK") << 1 << true;
        QTest::newRow("Cancel") << 2 << false;
    }
    void damagedPictureOffersDeletion()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        const QString path = box->pics + QStringLiteral("/rota.jpg");
        writeText(path, damagedJpeg(box->picture));
        browser().File1->refresh();
        // Queued before selecting, because the damage message appears during the selection itself.
        rt->answer({answer});
        QVERIFY(selectFile(QStringLiteral("rota.jpg")));
        QCOMPARE(rt->messages().size(), 1);
        const MessageRequest &m = rt->messages().first();
        QCOMPARE(m.prompt, QStringLiteral("ha ocurrido un error en carga de este archivo") + lf
                               + QStringLiteral("para evitar problemas futuros se eliminara") + lf
                               + QStringLiteral("este archivo del directorio actual de imagenes "));
        QCOMPARE(m.flags, 17);
        QCOMPARE(m.title, QStringLiteral("Error de Carga de Archivo"));
        QCOMPARE(exists(path), !deleted);
        // The list is not refreshed after the deletion, so the name stays listed.
        QVERIFY(listedFiles().contains(QStringLiteral("rota.jpg"))); // not listed anew
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        QCOMPARE(browser().rutaImagen, path);
        QVERIFY(exists(box->pics + QStringLiteral("/foto.jpg")));
    }

    void largePictureIsPreviewed()
    {
        // A 9000x6000 JPEG is generated row by row. The callback fills each row's RGB triplets,
        // bright red in the 100x100 top-left block and dark everywhere else.
        const QSize size(9000, 6000);
        const QByteArray jpeg = jpegBytes(size, [](int y, uchar *rgb) {
            for (int x = 0; x < 9000; ++x) {
                rgb[3 * x] = x < 100 && y < 100 ? 250 : 10;
                rgb[3 * x + 1] = 10;
                rgb[3 * x + 2] = 10;
            }
        }, {.quality = 75});
        writeText(box->pics + QStringLiteral("/grande.jpg"), jpeg);
        browser().File1->refresh();
        QVERIFY(selectFile(QStringLiteral("grande.jpg")));
        QVERIFY(rt->messages().isEmpty());
        // The preview reports the full decoded size. The sampled pixels then show its unscaled
        // top-left corner, red at (50, 50) and dark at (400, 400).
        QCOMPARE(browser().Image1->pictureSize(), size);
        const QImage shot = preview();
        QVERIFY(near(shot.pixelColor(50, 50), QColor(250, 10, 10)));
        QVERIFY(near(shot.pixelColor(400, 400), QColor(10, 10, 10)));
    }

    void fileGoneBeforeSelection()
    {
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        // Removed after listing, so the list still offers the name.
        QFile::remove(box->pics + QStringLiteral("/FOTO2.JPG"));
        QVERIFY(selectFile(QStringLiteral("FOTO2.JPG")));
        // A file that vanished gives no message; the preview is cleared and the path is still
        // recorded.
        QVERIFY(rt->messages().isEmpty());
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        QCOMPARE(browser().rutaImagen, box->pics + QStringLiteral("/FOTO2.JPG"));
    }

    void rootFolderGetsNoSecondSeparator()
    {
        // The process id keeps the name apart from that of any other run. The test is skipped if
        // the root folder cannot be written.
        const QString name = QStringLiteral("lumenaro-prueba-%1.txt").arg(::getpid());
        if (!writeNativeFile(QStringLiteral("/") + name, "x"))
            QSKIP("the root folder is not writable here");
        browser().Dir1->setFolder(QStringLiteral("/"));
        QVERIFY2(selectFile(name), qPrintable(name));
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // otherwise leave the file in the root folder.
        QFile::remove(QStringLiteral("/") + name);
        // In the root folder the path is "/" and the name, without a doubled separator.
        QCOMPARE(browser().rutaImagen, QStringLiteral("/") + name);
    }

    void deletion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        // Per the row names, 6 is the "Yes" reply that deletes and 7 the "No" reply that keeps the
        // file.
        QTest::newRow("Yes") << 6 << true;
        QTest::newRow("No") << 7 << false;
    }
    void deletion()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        rt->answer({answer});
        browser().cmdBorrar->click();
        QCOMPARE(rt->messages().size(), 1);
        const MessageRequest &m = rt->messages().first();
        QCOMPARE(m.prompt, QStringLiteral("Esta Ud seguro que desea eliminar este archivo "));
        QCOMPARE(m.flags, 68);
        QCOMPARE(m.title, QStringLiteral("Eliminar Archivo"));
        QCOMPARE(exists(box->pics + QStringLiteral("/foto.jpg")), !deleted);
        // The preview is cleared only when the file was really deleted.
        QCOMPARE(browser().Image1->pictureSize().isEmpty(), deleted);
        // The list is not refreshed after deleting.
        QVERIFY(listedFiles().contains(QStringLiteral("foto.jpg")));
        for (const char *other : {"FOTO2.JPG", "dibujo.Bmp", "anim.gif", "notas.txt"})
            QVERIFY(exists(box->pics + QLatin1Char('/') + QLatin1String(other)));
    }

    void deletingTwiceReportsTheFileGone()
    {
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        // Two "Yes" replies are queued: one for the first deletion and one for the question asked
        // on the second click.
        rt->answer({6, 6});
        browser().cmdBorrar->click();
        QVERIFY(selectFile(QStringLiteral("dibujo.Bmp"))); // a picture in the preview...
        // rutaImagen now points at the already deleted foto.jpg while dibujo.Bmp is in the
        // preview, so the second deletion finds no file.
        browser().rutaImagen = box->pics + QStringLiteral("/foto.jpg"); // ...while the path is stale
        rt->clearMessages();
        browser().cmdBorrar->click();
        // The question comes first and then the report that the file is gone, which is why the
        // check reads the second message. The preview is cleared, but dibujo.Bmp is not touched.
        QCOMPARE(rt->messages().size(), 2);
        const MessageRequest &m = rt->messages().at(1);
        QCOMPARE(m.prompt, QStringLiteral("Este archivo ya fue eliminado del disco") + lf
                               + QStringLiteral("debe actualizar la lista de archivos"));
        QCOMPARE(m.flags, 64);
        QCOMPARE(m.title, QStringLiteral("Informacion de sistema"));
        QVERIFY(browser().Image1->pictureSize().isEmpty());
        QVERIFY(exists(box->pics + QStringLiteral("/dibujo.Bmp")));
    }

    void deletingWithNothingSelectedDeletesNothing()
    {
        browser().rutaImagen.clear();
        browser().cmdBorrar->click();
        // No reply is queued. All five files in the folder remain.
        QCOMPARE(rt->messages().size(), 1); // the question only: the empty path is no file
        QCOMPARE(QDir(box->pics).entryList(QDir::Files).size(), 5);
    }

    void deletionNeverRemovesAFolderOrALinkTarget()
    {
        // enlace.jpg is a link to foto.jpg. Deleting it removes only the link, and the target
        // survives.
        QVERIFY(QFile::link(box->pics + QStringLiteral("/foto.jpg"), box->pics + QStringLiteral("/enlace.jpg")));
        browser().File1->refresh();
        QVERIFY(selectFile(QStringLiteral("enlace.jpg")));
        rt->answer({6});
        browser().cmdBorrar->click();
        QVERIFY(!exists(box->pics + QStringLiteral("/enlace.jpg")));
        QVERIFY(exists(box->pics + QStringLiteral("/foto.jpg")));

        // Pointing rutaImagen at a folder and answering "Yes" still leaves the folder in place.
        browser().rutaImagen = box->pics + QStringLiteral("/sub");
        rt->answer({6});
        browser().cmdBorrar->click();
        QVERIFY(QFileInfo(box->pics + QStringLiteral("/sub")).isDir());
    }

    void fullView()
    {
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        // The Click event is raised directly. picturesArrived waits until the full view's picture
        // has been delivered.
        browser().Image1->Click.raise();
        QVERIFY2(picturesArrived(), "the full view's picture never came");
        Form1 &full = windowInstance<Form1>();
        QVERIFY(full.isVisible());
        FormWidget *form = full.form();
        // The full view covers the whole screen geometry, not only the available area used by the
        // maximized browser.
        QCOMPARE(form->geometry(), QGuiApplication::primaryScreen()->geometry());
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(form->windowTitle().isEmpty());
        QCOMPARE(form->cursor().hotSpot(), QPoint(9, 8));
        QImage shot = form->grab().toImage();
        QVERIFY(near(shot.pixelColor(8, 8), box->picture.pixelColor(8, 8)));
        QCOMPARE(shot.pixelColor(300, 300), buttonFaceColour());

        // A second click on the preview replaces the picture in the same window.
        QVERIFY(selectFile(QStringLiteral("dibujo.Bmp")));
        // The preview and rutaImagen are made to disagree, and dibujo.Bmp is rewritten after its
        // selection. The check that follows is that the same form object is reused and now holds a
        // 64x48 picture.
        browser().rutaImagen = box->pics + QStringLiteral("/anim.gif");
        writeBmp(box->pics + QStringLiteral("/dibujo.Bmp"), box->picture.mirrored(true, false));
        browser().Image1->Click.raise();
        QVERIFY2(picturesArrived(), "the full view's picture never came");
        QCOMPARE(full.form(), form);
        QCOMPARE(windowInstance<Form1>().form()->pictureSize(), QSize(64, 48));

        // A click anywhere closes it; the browser is as it was.
        QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(500, 400));
        QVERIFY(!full.isLoaded());
        QVERIFY(browser().isVisible());
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        QVERIFY(!rt->registry().hasEnded());
    }

    void fullViewWithNothingSelectedIsEmpty()
    {
        // With nothing selected, the full view still opens, empty on the button face colour.
        // Form_Click is called directly to close it.
        browser().Image1->Click.raise();
        QVERIFY2(picturesArrived(), "the full view's picture never came");
        Form1 &full = windowInstance<Form1>();
        QVERIFY(full.isVisible());
        QVERIFY(full.form()->pictureSize().isEmpty());
        QCOMPARE(full.form()->grab().toImage().pixelColor(5, 5), buttonFaceColour());
        full.Form_Click();
        QVERIFY(!full.isLoaded());
    }

    void fullViewOfAMissingFileOpensNothing()
    {
        QVERIFY(selectFile(QStringLiteral("foto.jpg")));
        QFile::remove(box->pics + QStringLiteral("/foto.jpg"));
        // A real mouse click on the preview, unlike the raised Click used elsewhere.
        QTest::mouseClick(browser().Image1, Qt::LeftButton);
        QVERIFY2(picturesArrived(), "the full view's picture never came");
        // When the file is gone, no full view is left loaded. Instead one message is shown with
        // the prompt and flags below, and the browser remains visible.
        QVERIFY(!windowInstance<Form1>().isLoaded());
        QCOMPARE(rt->messages().size(), 1);
        QCOMPARE(rt->messages().first().prompt, QStringLiteral("Error 53: No se ha encontrado el archivo"));
        QCOMPARE(rt->messages().first().flags, 48);
        QVERIFY(browser().isVisible());
    }

    void fullViewShowsRefusedNamesItCanDecode()
    {
        writeJpeg(box->pics + QStringLiteral("/foto.jpeg"), box->picture);
        browser().File1->refresh();
        QVERIFY(selectFile(QStringLiteral("foto.jpeg")));
        // The one message comes from the refused name during selection. Opening the full view adds
        // none, and the full view decodes the file anyway.
        QCOMPARE(rt->messages().size(), 1);
        browser().Image1->Click.raise();
        QVERIFY2(picturesArrived(), "the full view's picture never came");
        QVERIFY(windowInstance<Form1>().isVisible());
        QCOMPARE(windowInstance<Form1>().form()->pictureSize(), QSize(64, 48));
    }

    void rutaImagenOutlivesTheWindow()
    {
        QVERIFY(selectFile(QStringLiteral("dibujo.Bmp")));
        browser().Text1->setTextValue(QStringLiteral("*.gif"));
        // cmdCerrar unloads the browser and shows Form2 without ending the program.
        browser().cmdCerrar->click();
        QVERIFY(!browser().isLoaded());
        QVERIFY(windowInstance<Form2>().isVisible());
        QVERIFY(!rt->registry().hasEnded());

        QVERIFY(openBrowser());
        frmDrag &b = browser();
        // After reopening, rutaImagen keeps the earlier selection, while the filter box, the
        // listing and the preview start over.
        QCOMPARE(b.rutaImagen, box->pics + QStringLiteral("/dibujo.Bmp"));
        QCOMPARE(b.Text1->text(), QStringLiteral("*.*"));
        QCOMPARE(b.File1->count(), 5);
        QVERIFY(b.Image1->pictureSize().isEmpty());

        // The still empty preview opens the picture selected before.
        b.Image1->Click.raise();
        QVERIFY2(picturesArrived(), "the full view's picture never came");
        QCOMPARE(windowInstance<Form1>().form()->pictureSize(), QSize(64, 48));
        windowInstance<Form1>().Form_Click();

        // And "&Borrar" deletes it.
        rt->answer({6});
        b.cmdBorrar->click();
        QVERIFY(!exists(box->pics + QStringLiteral("/dibujo.Bmp")));
        QVERIFY(exists(box->pics + QStringLiteral("/foto.jpg")));
    }

    void closeBoxOfTheBrowserEndsTheProgram()
    {
        // Closing the browser's own window, unlike cmdCerrar, ends the program and leaves Form2
        // unloaded.
        browser().form()->close();
        QVERIFY(!windowInstance<Form2>().isLoaded());
        QVERIFY(rt->registry().hasEnded());
    }

    void nameThatIsNotUtf8()
    {
        // A name whose raw bytes are not valid UTF-8. nativeNamedPath writes it byte for byte, and
        // pathFromNative gives the string the list uses for it.
        const QByteArray raw("a\xF1o.jpg");
        const QString path = nativeNamedPath(box->pics, raw);
        writeJpeg(path, box->picture);
        browser().File1->refresh();
        const QString name = pathFromNative(raw);
        const int row = listedFiles().indexOf(name);
        QVERIFY(row >= 0);
        QCOMPARE(browser().File1->model()->index(row, 0).data().toString(), QStringLiteral("año.jpg"));

        QVERIFY2(selectFile(name), qPrintable(name));
        QVERIFY(rt->messages().isEmpty());
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        // Converting rutaImagen back yields the same raw bytes, which is why loading, the full
        // view and deletion below all reach the very same file.
        QCOMPARE(nativePath(browser().rutaImagen), nativePath(box->pics) + '/' + raw);

        browser().Image1->Click.raise();
        QVERIFY2(picturesArrived(), "the full view's picture never came");
        QVERIFY(!windowInstance<Form1>().form()->pictureSize().isEmpty());
        windowInstance<Form1>().Form_Click();

        rt->answer({6});
        browser().cmdBorrar->click();
        QVERIFY(!exists(path));
        // Only the added file is gone, and the original five remain.
        QCOMPARE(QDir(box->pics).entryList(QDir::Files).size(), 5);
    }
};

// Runs every private slot in declaration order, calling init and cleanup around each one and
// feeding each function the rows of its _data table.
QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
