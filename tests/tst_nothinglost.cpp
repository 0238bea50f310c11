// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing is ever lost: every way the browser deletes removes exactly the
// file the person confirmed, byte for byte every other file stays, and no
// valid picture is ever offered for deletion.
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
#include "platform/controls/filelistbox.h"
#include "platform/system/filenames.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/messagebox.h"

#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QUrl>

#include <sys/mount.h>

#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

struct ValidPicture
{
    QByteArray name; // native name
    QByteArray bytes;
    QSize size;
};

QImage colours(QSize size, int count)
{
    QImage picture(size, QImage::Format_Indexed8);
    picture.setColorTable(distinctColours().first(count));
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            line[x] = uchar((x / 8 + y / 8) % count);
    }
    return picture;
}

// A large JPEG made row by row, red in its top-left corner.
QByteArray largeJpeg(QSize size, bool progressive)
{
    JpegOptions options{.progressive = progressive, .quality = 75};
    const int width = size.width();
    return jpegBytes(size, [width](int y, uchar *rgb) {
        for (int x = 0; x < width; ++x) {
            rgb[3 * x] = x < 100 && y < 100 ? 250 : uchar(x * 7 + y);
            rgb[3 * x + 1] = uchar(y * 3);
            rgb[3 * x + 2] = 40;
        }
    }, options);
}

// Small valid pictures of every kind the loader reads, some under the
// ending of another format.
QList<ValidPicture> smallPictures()
{
    const QImage photo = blockPicture(QSize(40, 30), 8);
    const QImage indexed = indexedPicture(photo);
    const QImage two = colours(QSize(33, 17), 2);
    const QImage sixteen = colours(QSize(35, 21), 16);
    JpegOptions progressive{.progressive = true};
    JpegOptions grey{.grayscale = true};
    JpegOptions cmyk{.cmyk = true};

    QList<ValidPicture> list;
    list.append({"jpeg.jpg", jpegBytes(photo), photo.size()});
    list.append({"progresiva.jpg", jpegBytes(photo, progressive), photo.size()});
    list.append({"gris.JPG", jpegBytes(photo, grey), photo.size()});
    list.append({"cmyk.jpg", jpegBytes(photo, cmyk), photo.size()});
    list.append({"24.bmp", bmpBytes(photo), photo.size()});
    list.append({"32.bmp", bmpBytes(photo, {.bitsPerPixel = 32}), photo.size()});
    list.append({"16.bmp", bmpBytes(photo, {.bitsPerPixel = 16, .encoding = BmpEncoding::Bitfields}), photo.size()});
    list.append({"8.bmp", bmpBytes(indexed, {.bitsPerPixel = 8}), photo.size()});
    list.append({"4.bmp", bmpBytes(sixteen, {.bitsPerPixel = 4}), sixteen.size()});
    list.append({"1.bmp", bmpBytes(two, {.bitsPerPixel = 1}), two.size()});
    list.append({"rle8.BMP", bmpBytes(sixteen, {.bitsPerPixel = 8, .encoding = BmpEncoding::Rle8}), sixteen.size()});
    list.append({"rle4.bmp", bmpBytes(sixteen, {.bitsPerPixel = 4, .encoding = BmpEncoding::Rle4}), sixteen.size()});
    list.append({"de-arriba-abajo.bmp", bmpBytes(photo, {.topDown = true}), photo.size()});
    list.append({"os2.bmp", bmpBytes(photo, {.headerSize = 12}), photo.size()});
    list.append({"v5.bmp",
                 bmpBytes(photo, {.bitsPerPixel = 32, .encoding = BmpEncoding::Bitfields, .headerSize = 124}),
                 photo.size()});
    list.append({"gif.gif", gifBytes(indexed), photo.size()});
    list.append({"entrelazado.gif", gifBytes(indexed, {.interlaced = true}), photo.size()});
    list.append({"transparente.GIF", gifBytes(indexed, {.transparentIndex = 0}), photo.size()});
    list.append({"marco-desplazado.gif", gifBytes(two, {.screen = QSize(60, 40), .offset = QPoint(9, 7)}),
                 QSize(60, 40)});
    // Decoded by what they hold, whatever the ending says.
    list.append({"gif-llamado.jpg", gifBytes(indexed), photo.size()});
    list.append({"jpeg-llamado.bmp", jpegBytes(photo), photo.size()});
    list.append({"bmp-llamado.gif", bmpBytes(photo), photo.size()});
    return list;
}

QList<ValidPicture> largePictures()
{
    QList<ValidPicture> list;
    list.append({"grande.jpg", largeJpeg(QSize(9000, 6000), false), QSize(9000, 6000)});
    list.append({"grande-progresiva.jpg", largeJpeg(QSize(9000, 6000), true), QSize(9000, 6000)});
    const QImage wide = colours(QSize(6000, 4000), 16);
    list.append({"grande.gif", gifBytes(wide, {.interlaced = true}), wide.size()});
    list.append({"grande-rle8.bmp", bmpBytes(wide, {.bitsPerPixel = 8, .encoding = BmpEncoding::Rle8}), wide.size()});
    list.append({"grande-1.bmp", bmpBytes(colours(QSize(9000, 6000), 2), {.bitsPerPixel = 1}), QSize(9000, 6000)});
    return list;
}

// How a deletion is reached.
enum class Path {
    BorrarYes,
    BorrarNo,
    OfferOk,
    OfferCancel,
    StaleAfterReopening,
    StaleFileGone,
    StaleAfterChangingFolder,
    Link,
    NotUtf8,
    Utf8LookAlike,
};

} // namespace

class TestNothingLost : public QObject
{
    Q_OBJECT

    std::unique_ptr<Sandbox> box;
    std::unique_ptr<RuntimeFixture> rt;

    // Every file of the sandbox's picture folders, with what it holds.
    QMap<QString, FolderState> everything()
    {
        return {{box->pics, folderState(box->pics)},
                {box->pics + QStringLiteral("/sub"), folderState(box->pics + QStringLiteral("/sub"))},
                {box->usb, folderState(box->usb)}};
    }

    // No message so far offered to delete a file.
    bool nothingOffered() const
    {
        for (const MessageRequest &m : rt->messages()) {
            if (m.title == QStringLiteral("Error de Carga de Archivo") || (m.flags & 0x0F) == MsgBox::OkCancel)
                return false;
        }
        return true;
    }

    // Selects a valid picture and opens and closes its full view; nothing
    // may be offered for deletion.
    void showWithoutOffer(const ValidPicture &p)
    {
        const QString name = pathFromNative(p.name);
        rt->clearMessages();
        QVERIFY2(selectFile(name), p.name.constData());
        QVERIFY2(rt->messages().isEmpty(), p.name.constData());
        QCOMPARE(browser().Image1->picture().size(), p.size);
        clickPreview();
        QVERIFY2(rt->messages().isEmpty(), p.name.constData());
        QCOMPARE(windowInstance<Form1>().form()->picture().size(), p.size);
        windowInstance<Form1>().Form_Click();
    }

private Q_SLOTS:
    void initTestCase() { applyProjectRecord(); }

    void init()
    {
        box = std::make_unique<Sandbox>();
        rt = std::make_unique<RuntimeFixture>();
        // Beside the sandbox's pictures: every small kind, a damaged
        // picture, a link and two names that read alike.
        for (const ValidPicture &p : smallPictures())
            QVERIFY(writeNativeFile(nativeNamedPath(box->pics, p.name), p.bytes));
        QVERIFY(writeNativeFile(box->pics + QStringLiteral("/rota.jpg"), damagedJpeg(box->picture)));
        QVERIFY(QFile::link(QStringLiteral("foto.jpg"), box->pics + QStringLiteral("/enlace.jpg")));
        QVERIFY(writeJpeg(nativeNamedPath(box->pics, "a\xF1o.jpg"), box->picture));                // Latin-1
        QVERIFY(writeJpeg(nativeNamedPath(box->pics, "a\xC3\xB1o.jpg"), blockPicture(QSize(8, 8)))); // UTF-8
        QVERIFY(writeJpeg(box->pics + QStringLiteral("/sub/dentro.jpg"), box->picture));
        startProgram();
        QVERIFY(openBrowser());
    }

    void cleanup()
    {
        rt.reset();
        box.reset();
    }

    void deletionPaths_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QByteArray>("gone"); // the one file that may go, in pics
        QTest::newRow("Borrar, Yes") << int(Path::BorrarYes) << QByteArray("dibujo.Bmp");
        QTest::newRow("Borrar, No") << int(Path::BorrarNo) << QByteArray();
        QTest::newRow("damaged, OK") << int(Path::OfferOk) << QByteArray("rota.jpg");
        QTest::newRow("damaged, Cancel") << int(Path::OfferCancel) << QByteArray();
        QTest::newRow("stale path after reopening") << int(Path::StaleAfterReopening) << QByteArray("anim.gif");
        QTest::newRow("stale path, file gone") << int(Path::StaleFileGone) << QByteArray("anim.gif");
        QTest::newRow("stale path after changing folder") << int(Path::StaleAfterChangingFolder)
                                                          << QByteArray("FOTO2.JPG");
        QTest::newRow("link") << int(Path::Link) << QByteArray("enlace.jpg");
        QTest::newRow("not UTF-8") << int(Path::NotUtf8) << QByteArray("a\xF1o.jpg");
        QTest::newRow("UTF-8 look-alike") << int(Path::Utf8LookAlike) << QByteArray("a\xC3\xB1o.jpg");
    }
    void deletionPaths()
    {
        QFETCH(int, path);
        QFETCH(QByteArray, gone);
        const QMap<QString, FolderState> before = everything();
        QCOMPARE(before.value(box->pics).size(), 5 + 1 + smallPictures().size() + 1 + 1 + 2);
        frmDrag *b = &browser();

        switch (Path(path)) {
        case Path::BorrarYes:
        case Path::BorrarNo:
            QVERIFY(selectFile(QStringLiteral("dibujo.Bmp")));
            rt->answer({Path(path) == Path::BorrarYes ? Answer::Yes : Answer::No});
            b->cmdBorrar->click();
            break;
        case Path::OfferOk:
        case Path::OfferCancel:
            rt->answer({Path(path) == Path::OfferOk ? Answer::Ok : Answer::Cancel});
            QVERIFY(selectFile(QStringLiteral("rota.jpg")));
            QCOMPARE(rt->messages().size(), 1);
            QCOMPARE(rt->messages().first().flags, MsgBox::OkCancel | MsgBox::Critical);
            break;
        case Path::StaleAfterReopening:
        case Path::StaleFileGone:
            QVERIFY(selectFile(QStringLiteral("anim.gif")));
            b->cmdCerrar->click();
            QVERIFY(!b->isLoaded());
            if (Path(path) == Path::StaleFileGone)
                QVERIFY(QFile::remove(box->pics + QStringLiteral("/anim.gif"))); // by someone else
            QVERIFY(openBrowser());
            QVERIFY(b->Image1->picture().isEmpty());
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            QCOMPARE(rt->messages().size(), Path(path) == Path::StaleFileGone ? 2 : 1);
            break;
        case Path::StaleAfterChangingFolder:
            // The path stays the file selected last, whatever folder is shown.
            QVERIFY(selectFile(QStringLiteral("FOTO2.JPG")));
            b->Dir1->setFolder(box->pics + QStringLiteral("/sub"));
            QCOMPARE(listedFiles(), QStringList({QStringLiteral("dentro.jpg")}));
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            break;
        case Path::Link:
            QVERIFY(selectFile(QStringLiteral("enlace.jpg")));
            QVERIFY(!b->Image1->picture().isEmpty());
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            break;
        case Path::NotUtf8:
        case Path::Utf8LookAlike:
            QVERIFY(selectFile(pathFromNative(gone)));
            QVERIFY(!b->Image1->picture().isEmpty());
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            break;
        }

        QMap<QString, FolderState> expected = before;
        if (!gone.isEmpty())
            expected[box->pics].remove(gone);
        const QMap<QString, FolderState> after = everything();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        // The one file gone is in the trash as it was, and can be restored.
        if (!gone.isEmpty() && Path(path) != Path::StaleFileGone)
            QCOMPARE(folderState(box->trash + QStringLiteral("/files")).value(gone), before.value(box->pics).value(gone));
        QVERIFY(exists(box->pics + QStringLiteral("/foto.jpg"))); // the link's target
        QVERIFY(nothingOffered() || Path(path) == Path::OfferOk || Path(path) == Path::OfferCancel);
        QCOMPARE(rt->endCount(), 0);
    }

    void validPicturesNeverOffered()
    {
        for (const ValidPicture &p : smallPictures())
            showWithoutOffer(p);
        // The sandbox's own pictures, and the link to one.
        for (const char *name : {"foto.jpg", "FOTO2.JPG", "dibujo.Bmp", "anim.gif", "enlace.jpg"})
            showWithoutOffer({name, {}, box->picture.size()});
        QVERIFY(nothingOffered());
    }

    void largeValidPicturesNeverOffered_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        for (const ValidPicture &p : largePictures()) {
            QVERIFY(!p.bytes.isEmpty());
            QTest::newRow(p.name.constData()) << p.name << p.bytes << p.size;
        }
    }
    void largeValidPicturesNeverOffered()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QVERIFY(writeNativeFile(nativeNamedPath(box->pics, name), bytes));
        // And the same bytes under another picture's ending.
        const QByteArray renamed = name + (name.endsWith(".jpg") ? ".gif" : ".jpg");
        QVERIFY(writeNativeFile(nativeNamedPath(box->pics, renamed), bytes));
        browser().File1->refresh();
        const QMap<QString, FolderState> before = everything();
        showWithoutOffer({name, bytes, size});
        showWithoutOffer({renamed, bytes, size});
        QVERIFY(nothingOffered());
        QCOMPARE(everything(), before);
    }

    // "&Borrar" moves the file to the trash as desktops do: with a
    // .trashinfo naming where it was and when it went, next to an earlier
    // file of the same name rather than over it, into the trash of its own
    // volume when it lies on another one; and deletes it where no trash can
    // be had, since the person confirmed it.
    void trashAsDesktopsKeepIt_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("home trash") << QStringLiteral("home");
        QTest::newRow("name already in the trash") << QStringLiteral("taken");
        QTest::newRow("no trash can be had") << QStringLiteral("none");
        QTest::newRow("another volume") << QStringLiteral("volume");
    }

    void trashAsDesktopsKeepIt()
    {
        QFETCH(QString, where);
        QString folder = box->pics, trash = box->trash;
        const QByteArray name = "dibujo.Bmp";
        QString volume;
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(nativePath(volume).constData(), MNT_DETACH);
        });
        if (where == QLatin1String("volume")) {
            if (::geteuid() != 0)
                QSKIP("mounting a volume needs the superuser");
            volume = box->root + QStringLiteral("/volumen");
            QVERIFY(QDir().mkpath(volume));
            QVERIFY2(::mount("lumenaro-prueba", nativePath(volume).constData(), "tmpfs", 0, "size=4m") == 0,
                     strerror(errno));
            mounted = true;
            QVERIFY(writeBmp(volume + QStringLiteral("/dibujo.Bmp"), box->picture));
            browser().Dir1->setFolder(volume);
            folder = volume;
            trash = volume + QStringLiteral("/.Trash-0");
        } else if (where == QLatin1String("taken")) {
            QVERIFY(QDir().mkpath(box->trash + QStringLiteral("/files")) && QDir().mkpath(box->trash + QStringLiteral("/info")));
            QVERIFY(writeNativeFile(box->trash + QStringLiteral("/files/dibujo.Bmp"), "antes"));
            QVERIFY(writeNativeFile(box->trash + QStringLiteral("/info/dibujo.Bmp.trashinfo"), "[Trash Info]\n"));
        } else if (where == QLatin1String("none")) {
            // The data folder cannot be made: a file stands in its way.
            qputenv("XDG_DATA_HOME", nativePath(box->pics + QStringLiteral("/notas.txt/datos")));
        }
        const QByteArray bytes = folderState(folder).value(name);
        QVERIFY(!bytes.isEmpty());

        const QDateTime from = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(selectFile(QStringLiteral("dibujo.Bmp")));
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        const QDateTime to = QDateTime::currentDateTime().addSecs(1);
        QVERIFY(!exists(folder + QStringLiteral("/dibujo.Bmp")));

        if (where == QLatin1String("none")) {
            QVERIFY(!exists(box->pics + QStringLiteral("/notas.txt/datos")));
            QCOMPARE(folderState(box->userData.path()).size(), 0);
            return;
        }
        const QByteArray inTrash = where == QLatin1String("taken") ? "dibujo.2.Bmp" : "dibujo.Bmp";
        QCOMPARE(folderState(trash + QStringLiteral("/files")).value(inTrash), bytes);
        QFile info(trash + QStringLiteral("/info/") + QString::fromLatin1(inTrash) + QStringLiteral(".trashinfo"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = info.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
        QCOMPARE(lines.value(1), "Path=" + QUrl::toPercentEncoding(folder + QStringLiteral("/dibujo.Bmp"), "/"));
        QVERIFY(lines.value(2).startsWith("DeletionDate="));
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(lines.value(2).mid(13)), Qt::ISODate);
        QVERIFY2(when >= from && when <= to, lines.value(2).constData());
        if (where == QLatin1String("taken")) {
            QFile earlier(box->trash + QStringLiteral("/files/dibujo.Bmp"));
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("antes"));
        }
        if (where == QLatin1String("volume"))
            QVERIFY(!exists(box->trash + QStringLiteral("/files/dibujo.Bmp")));
        QCOMPARE(rt->messages().size(), 1); // the question, and nothing after it
    }

    void validPictureUnderAnotherNameIsRefusedNotOffered()
    {
        QVERIFY(writeJpeg(box->pics + QStringLiteral("/foto.png"), box->picture));
        browser().File1->refresh();
        const QMap<QString, FolderState> before = everything();
        QVERIFY(selectFile(QStringLiteral("foto.png")));
        QCOMPARE(rt->messages().size(), 1);
        QCOMPARE(rt->messages().first().flags, MsgBox::Exclamation);
        QVERIFY(nothingOffered());
        QCOMPARE(everything(), before);
    }
};

QTEST_MAIN(TestNothingLost)
#include "tst_nothinglost.moc"
