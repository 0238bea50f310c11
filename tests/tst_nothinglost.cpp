// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing is ever lost: every way the browser deletes removes exactly the
// file the person confirmed, byte for byte every other file stays, and no
// valid picture is ever offered for deletion.
#include "support/browsersandbox.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"
#include "support/unprivileged.h"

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
#include <QProcess>
#include <QScopeGuard>
#include <QDir>
#include <QTest>
#include <QUrl>

#include <sys/mount.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// Describes a picture to write under a byte-exact file name, together with the size the loader
// must report for it.
struct ValidPicture
{
    QByteArray name; // native name
    QByteArray bytes;
    QSize size;
};

// Builds an indexed picture using the first count distinct colours, in diagonal bands of 8×8
// blocks. Pixel (x, y) takes index (x/8 + y/8) % count; with 16 colours, (20, 9) gets (2 + 1) % 16
// = 3.
QImage colours(QSize size, int count)
{
    QImage picture(size, QImage::Format_Indexed8);
    picture.setColorTable(distinctColours().first(count));
    for (int y = 0; y < size.height(); ++y) {
        // An Indexed8 scan line holds one byte per pixel, so the colour index is written straight
        // into it.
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
    // The callback fills one RGB row per call, three bytes per pixel. Inside the first 100×100
    // pixels red is 250; elsewhere red is x*7+y cut to a byte, so (200, 0) gives 1400 mod 256 =
    // 120. Green is y*3 and blue is always 40.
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
    // Most entries encode the 40×30 block picture. The 8-bit BMP and the GIFs use its indexed
    // form, and the 1- and 4-bit BMPs use two- and sixteen-colour pictures because those depths
    // hold no more colours.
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
    // The 33×17 frame sits at (9, 7) on a 60×40 logical screen, and the expected size is that of
    // the screen, not the frame.
    list.append({"marco-desplazado.gif", gifBytes(two, {.screen = QSize(60, 40), .offset = QPoint(9, 7)}),
                 QSize(60, 40)});
    // Decoded by what they hold, whatever the ending says.
    list.append({"gif-llamado.jpg", gifBytes(indexed), photo.size()});
    list.append({"jpeg-llamado.bmp", jpegBytes(photo), photo.size()});
    list.append({"bmp-llamado.gif", bmpBytes(photo), photo.size()});
    return list;
}

// Pictures of up to 9000×6000, 54 million pixels, so loading must cope with large dimensions and
// with RLE, interlaced and progressive encodings at that scale.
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

// The question asked where no trash can take a file, and the message where a
// file cannot be deleted at all.
QString noTrashQuestion(const QString &reason)
{
    // Both builders produce the exact prompt text the tests compare messages against.
    return QStringLiteral("No se puede mover el archivo a la Papelera.\n") + reason
        + QStringLiteral("\n¿Desea eliminarlo definitivamente?");
}
QString notDeletedMessage(const QString &reason)
{
    return QStringLiteral("No se pudo eliminar el archivo.\n") + reason;
}

// A file system mounted for one test, taken away when it goes.
class Mounted
{
public:
    Mounted() = default;
    ~Mounted()
    {
        // An empty m_where means nothing is mounted, either because no mount was made or because
        // it failed.
        if (!m_where.isEmpty())
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    Mounted(const Mounted &) = delete;
    Mounted &operator=(const Mounted &) = delete;

    // A tmpfs with these options; an empty string where it worked.
    QByteArray tmpfs(const QString &where, const QByteArray &options)
    {
        // Passes the source "tmpfs" and a null type, which mount() turns into the file system type
        // "tmpfs".
        return mount(where, "tmpfs", nullptr, 0, options);
    }
    QByteArray bind(const QString &from, const QString &where)
    {
        // A bind mount makes the folder from visible again at where, on the same file system.
        return mount(where, nativePath(from), "none", MS_BIND, {});
    }
    QByteArray readOnly()
    {
        // Must follow a successful mount, since it remounts m_where. Remounting a bind read-only
        // changes only this mount, leaving the original folder writable.
        if (::mount("none", m_where.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_BIND, nullptr) != 0)
            return QByteArray("read-only remount: ") + strerror(errno);
        return {};
    }

private:
    QByteArray mount(const QString &where, const QByteArray &source, const char *type, unsigned long flags,
                     const QByteArray &options)
    {
        // The mount point must exist; when it cannot be made, the returned text names the folder.
        if (!QDir().mkpath(where))
            return "cannot make " + nativePath(where);
        // m_where is set before mounting and cleared on failure, so the destructor only ever
        // unmounts a mount that took effect.
        m_where = nativePath(where);
        if (::mount(source.constData(), m_where.constData(), type ? type : "tmpfs", flags,
                    options.isEmpty() ? nullptr : options.constData())
            != 0) {
            // The errno text is captured first, before anything else can change errno.
            const QByteArray why = "mount: " + QByteArray(strerror(errno));
            m_where.clear();
            return why;
        }
        return {};
    }

    QByteArray m_where;
};

// Fills the file system that holds `folder`: its bytes, or its inodes.
void fillBytes(const QString &folder)
{
    // Writes 64 KiB files named relleno-0, relleno-1 and so on until an open fails or a write
    // comes up short, which is when the file system has no bytes left. O_EXCL stops an existing
    // file from ever being reused. The filler files stay in place.
    const QByteArray base = nativePath(folder + QStringLiteral("/relleno-"));
    const QByteArray block(64 * 1024, 'x');
    for (int i = 0;; ++i) {
        const int fd = ::open((base + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return;
        const ssize_t wrote = ::write(fd, block.constData(), size_t(block.size()));
        ::close(fd);
        if (wrote < block.size())
            return;
    }
}
// Creates empty files until open fails, which uses up the inodes while barely touching the free
// bytes.
void fillInodes(const QString &folder)
{
    const QByteArray base = nativePath(folder + QStringLiteral("/vacio-"));
    for (int i = 0;; ++i) {
        const int fd = ::open((base + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return;
        ::close(fd);
    }
}

// How a deletion is reached.
enum class Path {
    // The two Borrar paths press the "&Borrar" button and answer its confirmation with Yes or No.
    BorrarYes,
    BorrarNo,
    // The two Offer paths answer the offer, made when a damaged picture is loaded, with OK or
    // Cancel.
    OfferOk,
    OfferCancel,
    // The three Stale paths press Borrar while the path remembered from an earlier selection
    // differs from what is shown.
    StaleAfterReopening,
    StaleFileGone,
    StaleAfterChangingFolder,
    // The Link and name paths delete a symbolic link, and each of two file names that read alike
    // but differ in bytes.
    Link,
    NotUtf8,
    Utf8LookAlike,
};

} // namespace

class TestNothingLost : public QObject
{
    Q_OBJECT

    std::unique_ptr<Sandbox> box;
    // Both members are rebuilt for every slot by init and reset by cleanup, the fixture before the
    // sandbox it relies on.
    std::unique_ptr<RuntimeFixture> rt;

    // Every file of the sandbox's picture folders, with what it holds.
    QMap<QString, FolderState> everything()
    {
        // Keyed by folder path, this covers the pictures folder, its sub folder and the usb
        // folder, so a deletion anywhere else in them is noticed.
        return {{box->pics, folderState(box->pics)},
                {box->pics + QStringLiteral("/sub"), folderState(box->pics + QStringLiteral("/sub"))},
                {box->usb, folderState(box->usb)}};
    }

    // No message so far offered to delete a file.
    bool nothingOffered() const
    {
        for (const MessageRequest &m : rt->messages()) {
            // A message counts as an offer if it carries the load-error title, or if its low four
            // flag bits, the button set, are OK/Cancel.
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
        // Earlier messages are cleared, so only what this picture raises is checked.
        rt->clearMessages();
        QVERIFY2(selectFile(name), p.name.constData());
        QVERIFY2(rt->messages().isEmpty(), p.name.constData());
        QCOMPARE(browser().Image1->pictureSize(), p.size);
        clickPreview();
        QVERIFY2(rt->messages().isEmpty(), p.name.constData());
        QCOMPARE(windowInstance<Form1>().form()->pictureSize(), p.size);
        // Form_Click is called directly to close the full view before the next picture.
        windowInstance<Form1>().Form_Click();
    }

private Q_SLOTS:
    void initTestCase() { applyProjectRecord(); }

    void init()
    {
        // Every slot starts from a new sandbox with the program started and the browser open on
        // the pictures folder.
        box = std::make_unique<Sandbox>();
        rt = std::make_unique<RuntimeFixture>();
        // Beside the sandbox's pictures: every small kind, a damaged
        // picture, a link and two names that read alike.
        for (const ValidPicture &p : smallPictures())
            QVERIFY(writeNativeFile(nativeNamedPath(box->pics, p.name), p.bytes));
        QVERIFY(writeNativeFile(box->pics + QStringLiteral("/rota.jpg"), damagedJpeg(box->picture)));
        // The link target is relative, so it resolves to foto.jpg in the same folder.
        QVERIFY(QFile::link(QStringLiteral("foto.jpg"), box->pics + QStringLiteral("/enlace.jpg")));
        // The two files spell the same word, one with a one-byte ñ and the other with the two-byte
        // UTF-8 form. Deleting one must leave the other.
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
        // An empty value means no file at all may disappear.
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
        // The count covers six sandbox files, the 22 small pictures, rota.jpg, the link and the
        // two look-alike names, which comes to 32.
        QCOMPARE(before.value(box->pics).size(), 5 + 1 + smallPictures().size() + 1 + 1 + 2);
        frmDrag *b = &browser();

        switch (Path(path)) {
        case Path::BorrarYes:
        case Path::BorrarNo:
            QVERIFY(selectFile(QStringLiteral("dibujo.Bmp")));
            // The confirmation answer is queued before the click that asks for it.
            rt->answer({Path(path) == Path::BorrarYes ? Answer::Yes : Answer::No});
            b->cmdBorrar->click();
            break;
        case Path::OfferOk:
        case Path::OfferCancel:
            // Here the answer is queued before selecting, because loading the damaged file raises
            // the offer while it is being selected.
            rt->answer({Path(path) == Path::OfferOk ? Answer::Ok : Answer::Cancel});
            QVERIFY(selectFile(QStringLiteral("rota.jpg")));
            QCOMPARE(rt->messages().size(), 1);
            QCOMPARE(rt->messages().first().flags, MsgBox::OkCancel | MsgBox::Critical);
            break;
        case Path::StaleAfterReopening:
        case Path::StaleFileGone:
            QVERIFY(selectFile(QStringLiteral("anim.gif")));
            // Closing the browser keeps the remembered path. After reopening, no preview is shown,
            // yet Borrar still deletes anim.gif, as the gone column expects.
            b->cmdCerrar->click();
            QVERIFY(!b->isLoaded());
            if (Path(path) == Path::StaleFileGone)
                QVERIFY(QFile::remove(box->pics + QStringLiteral("/anim.gif"))); // by someone else
            QVERIFY(openBrowser());
            QVERIFY(b->Image1->pictureSize().isEmpty());
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            // When someone else has removed the file, a second message follows the confirmation.
            QCOMPARE(rt->messages().size(), Path(path) == Path::StaleFileGone ? 2 : 1);
            break;
        case Path::StaleAfterChangingFolder:
            // The path stays the file selected last, whatever folder is shown.
            QVERIFY(selectFile(QStringLiteral("FOTO2.JPG")));
            // The sub folder lists only dentro.jpg, yet the deletion still takes FOTO2.JPG from
            // the pictures folder.
            b->Dir1->setFolder(box->pics + QStringLiteral("/sub"));
            QCOMPARE(listedFiles(), QStringList({QStringLiteral("dentro.jpg")}));
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            break;
        case Path::Link:
            QVERIFY(selectFile(QStringLiteral("enlace.jpg")));
            // The link shows its target's picture; deleting removes only the link, and foto.jpg
            // must still exist.
            QVERIFY(!b->Image1->pictureSize().isEmpty());
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            break;
        case Path::NotUtf8:
        case Path::Utf8LookAlike:
            // The displayed name is derived from the native bytes, so the selection targets
            // exactly those bytes.
            QVERIFY(selectFile(pathFromNative(gone)));
            QVERIFY(!b->Image1->pictureSize().isEmpty());
            rt->answer({Answer::Yes});
            b->cmdBorrar->click();
            break;
        }

        // The expectation is the earlier state minus the one gone file. Every other file in all
        // three folders must keep its exact bytes.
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
        // Only the two offer paths may show the OK/Cancel offer; every other path must not.
        QVERIFY(nothingOffered() || Path(path) == Path::OfferOk || Path(path) == Path::OfferCancel);
        QVERIFY(!rt->registry().hasEnded());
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
            // A failed check here stops the data step, so an encoder that produced nothing never
            // becomes a passing row.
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
        // The file list is refreshed so both new files can be selected.
        browser().File1->refresh();
        const QMap<QString, FolderState> before = everything();
        showWithoutOffer({name, bytes, size});
        showWithoutOffer({renamed, bytes, size});
        QVERIFY(nothingOffered());
        // Viewing a large picture must not change anything on disk.
        QCOMPARE(everything(), before);
    }

    // "&Borrar" moves the file to the trash as desktops do: with a
    // .trashinfo naming where it was and when it went, next to an earlier
    // file of the same name rather than over it, into the trash of its own
    // volume when it lies on another one; and, where no trash can be had,
    // deletes it for good only when the person says so a second time.
    void trashAsDesktopsKeepIt_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("home trash") << QStringLiteral("home");
        QTest::newRow("name already in the trash") << QStringLiteral("taken");
        // The second name is held by a file without its .trashinfo, the third
        // by a whole entry: the .trashinfo is made only where none is.
        QTest::newRow("next names held, one without its info") << QStringLiteral("taken, orphan");
        QTest::newRow("name beyond ASCII") << QStringLiteral("accents");
        QTest::newRow("no trash can be had") << QStringLiteral("none");
        QTest::newRow("another volume") << QStringLiteral("volume");
    }

    void trashAsDesktopsKeepIt()
    {
        QFETCH(QString, where);
        QString folder = box->pics, trash = box->trash;
        // The accents row uses a name with non-ASCII letters and a space, which show up
        // percent-encoded in the .trashinfo.
        const QByteArray name = where == QLatin1String("accents") ? QByteArray("año ñandú.Bmp") : QByteArray("dibujo.Bmp");
        QString volume;
        bool mounted = false;
        // The guard detaches the volume on every exit, including a failed check that returns
        // early.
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
            // Running as the superuser, the volume's own trash is .Trash-0, named after uid 0.
            trash = volume + QStringLiteral("/.Trash-0");
        } else if (where.startsWith(QLatin1String("taken"))) {
            // An earlier trash entry named dibujo.Bmp, with its .trashinfo, takes the plain name.
            QVERIFY(QDir().mkpath(box->trash + QStringLiteral("/files")) && QDir().mkpath(box->trash + QStringLiteral("/info")));
            QVERIFY(writeNativeFile(box->trash + QStringLiteral("/files/dibujo.Bmp"), "antes"));
            QVERIFY(writeNativeFile(box->trash + QStringLiteral("/info/dibujo.Bmp.trashinfo"), "[Trash Info]\n"));
            // Suffix 2 is held by a file with no info and suffix 3 by a whole entry, so the first
            // free name is dibujo.4.Bmp.
            if (where == QLatin1String("taken, orphan")) {
                QVERIFY(writeNativeFile(box->trash + QStringLiteral("/files/dibujo.2.Bmp"), "sin info"));
                QVERIFY(writeNativeFile(box->trash + QStringLiteral("/files/dibujo.3.Bmp"), "tercero"));
                QVERIFY(writeNativeFile(box->trash + QStringLiteral("/info/dibujo.3.Bmp.trashinfo"),
                                        "[Trash Info]\nPath=/antes/3\n"));
            }
        } else if (where == QLatin1String("accents")) {
            QVERIFY(writeBmp(nativeNamedPath(folder, name), box->picture));
            browser().File1->refresh();
        } else if (where == QLatin1String("none")) {
            // The data folder cannot be made: a file stands in its way.
            qputenv("XDG_DATA_HOME", nativePath(box->pics + QStringLiteral("/notas.txt/datos")));
        }
        // The bytes are captured before deletion so the copy in the trash can be compared against
        // them.
        const QByteArray bytes = folderState(folder).value(name);
        QVERIFY(!bytes.isEmpty());
        const FolderState earlierFiles = folderState(trash + QStringLiteral("/files"));
        const FolderState earlierInfo = folderState(trash + QStringLiteral("/info"));

        // The window is widened by a second on each side, so a DeletionDate written in whole
        // seconds still falls inside it.
        const QDateTime from = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(selectFile(pathFromNative(name)));
        // Two Yes answers are queued: one for the confirmation, and one for the second question
        // asked when no trash can be had.
        rt->answer({Answer::Yes, Answer::Yes});
        browser().cmdBorrar->click();
        const QDateTime to = QDateTime::currentDateTime().addSecs(1);
        QVERIFY(!exists(nativeNamedPath(folder, name)));

        if (where == QLatin1String("none")) {
            QCOMPARE(rt->messages().size(), 2);
            QCOMPARE(rt->messages().at(1).prompt, noTrashQuestion(QStringLiteral(
                "No se encuentra la Papelera de su carpeta personal y no se puede crear.")));
            // The data folder is never created, not even by going around the file in its way, and
            // the user data folder stays empty.
            QVERIFY(!exists(box->pics + QStringLiteral("/notas.txt/datos")));
            QCOMPARE(folderState(box->userData.path()).size(), 0);
            return;
        }
        // The plain name when it is free, dibujo.2.Bmp when only the plain name is taken, and
        // dibujo.4.Bmp in the orphan row.
        const QByteArray inTrash = where == QLatin1String("taken")           ? QByteArray("dibujo.2.Bmp")
                                   : where == QLatin1String("taken, orphan") ? QByteArray("dibujo.4.Bmp")
                                                                             : name;
        QCOMPARE(folderState(trash + QStringLiteral("/files")).value(inTrash), bytes);
        // Every earlier entry is as it was.
        const FolderState files = folderState(trash + QStringLiteral("/files"));
        const FolderState infos = folderState(trash + QStringLiteral("/info"));
        for (auto it = earlierFiles.cbegin(); it != earlierFiles.cend(); ++it)
            QVERIFY2(files.value(it.key()) == it.value(), ("an earlier file in the trash was changed: " + it.key()).constData());
        for (auto it = earlierInfo.cbegin(); it != earlierInfo.cend(); ++it)
            QVERIFY2(infos.value(it.key()) == it.value(),
                     ("an earlier .trashinfo was overwritten or removed, not created only where none was: " + it.key())
                         .constData());
        QFile info(trash + QStringLiteral("/info/") + pathFromNative(inTrash) + QStringLiteral(".trashinfo"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = info.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
        // A volume's trash keeps the path from the volume's top.
        // Every byte but letters, digits and "/-_.~" as %XX, those of UTF-8
        // characters included.
        const QByteArray original = where == QLatin1String("volume") ? name : nativePath(nativeNamedPath(folder, name));
        // Percent-encoding keeps "/" as it is. For "año ñandú.Bmp", each ñ's two bytes become
        // %C3%B1 and the space becomes %20.
        const QByteArray path = "Path=" + original.toPercentEncoding("/");
        QVERIFY2(lines.value(1) == path, ("the .trashinfo says " + lines.value(1) + ", not " + path).constData());
        QVERIFY(lines.value(2).startsWith("DeletionDate="));
        // Skips the 13 characters of "DeletionDate=" and parses the rest as an ISO date.
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(lines.value(2).mid(13)), Qt::ISODate);
        QVERIFY2(when >= from && when <= to, lines.value(2).constData());
        if (where == QLatin1String("taken")) {
            QFile earlier(box->trash + QStringLiteral("/files/dibujo.Bmp"));
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("antes"));
        }
        // A file on another volume must not end up in the home trash.
        if (where == QLatin1String("volume"))
            QVERIFY(!exists(box->trash + QStringLiteral("/files/dibujo.Bmp")));
        QCOMPARE(rt->messages().size(), 1); // the question, and nothing after it
    }

    // Wherever the desktop's own trash takes a file, so does "&Borrar";
    // where none can be had the person is asked, No being the default, and
    // only Yes deletes for good; a file that cannot be removed at all stays
    // and the person is told why.
    void trashOrAsk_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("answer");      // to the question where no trash can be had
        QTest::addColumn<QString>("outcome"); // moved, asked or told
        QTest::addColumn<QString>("reason");
        const QString full = QStringLiteral("No queda espacio libre en la unidad de la Papelera.");
        const QString unsafe =
            QStringLiteral("La carpeta de la Papelera no es segura: es un enlace o pertenece a otro usuario.");
        // The answer column matters only in the asked rows; told rows can only be dismissed.
        const int no = Answer::No, yes = Answer::Yes;
        const QString moved = QStringLiteral("moved"), asked = QStringLiteral("asked"), told = QStringLiteral("told");
        QTest::newRow("home trash is the person's link") << QStringLiteral("trash link") << no << moved << QString();
        QTest::newRow("files and info are links") << QStringLiteral("files link") << no << moved << QString();
        QTest::newRow("name of 250 bytes") << QStringLiteral("long name") << no << moved << QString();
        QTest::newRow("9,999 earlier entries") << QStringLiteral("crowded") << no << moved << QString();
        QTest::newRow("volume full, No") << QStringLiteral("full") << no << asked << full;
        QTest::newRow("volume full, Yes") << QStringLiteral("full") << yes << asked << full;
        QTest::newRow("no inodes left") << QStringLiteral("no inodes") << no << asked << full;
        QTest::newRow("bind mount of the home's file system") << QStringLiteral("bind") << no << moved << QString();
        QTest::newRow("bind mount without a trash of its own")
            << QStringLiteral("bind, no trash") << no << asked
            << QStringLiteral("La Papelera está en otra unidad o en otro sistema de archivos.");
        QTest::newRow("volume's shared .Trash") << QStringLiteral("volume shared trash") << no << moved << QString();
        QTest::newRow("volume's .Trash-$uid is a link") << QStringLiteral("volume trash link") << no << asked << unsafe;
        QTest::newRow("read-only volume") << QStringLiteral("read-only volume") << no << told
                                          << QStringLiteral("La unidad es de solo lectura.");
        QTest::newRow("read-only folder") << QStringLiteral("read-only folder") << no << told
                                          << QStringLiteral("La carpeta es de solo lectura o no tiene permiso para modificarla.");
        QTest::newRow("parent without read permission") << QStringLiteral("closed parent") << no << moved << QString();
        QTest::newRow("volume's .Trash-$uid is another user's") << QStringLiteral("foreign trash") << no << asked
                                                                << unsafe;
    }

    void trashOrAsk()
    {
        QFETCH(QString, setUp);
        QFETCH(int, answer);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        // These rows have to run as an unprivileged user, because the superuser bypasses the file
        // permissions they depend on.
        const bool asUser = setUp == QLatin1String("read-only folder") || setUp == QLatin1String("closed parent")
            || setUp == QLatin1String("foreign trash");
        const bool onVolume = setUp == QLatin1String("closed parent") || setUp == QLatin1String("foreign trash");
        // Every row that needs a mount, whether made here or in the privileged half of an
        // unprivileged run.
        const bool mounts = onVolume || setUp == QLatin1String("full") || setUp == QLatin1String("no inodes")
            || setUp.startsWith(QLatin1String("bind")) || setUp.startsWith(QLatin1String("volume"))
            || setUp == QLatin1String("read-only volume");
        // Passes the volume path from the privileged run to the unprivileged one.
        const char *const VolumeVariable = "LUMENARO_TEST_VOLUME";

        // The privileged half prepares any volume, hands over through checkUnprivilegedRun and
        // returns. The checks below then run only in the unprivileged run, which reads the volume
        // back from the variable.
        if (asUser && needsUnprivilegedRun()) {
            // The volume is made here, as root, and used there by "nobody".
            QTemporaryDir place;
            Mounted mounted; // taken away before its place goes
            if (onVolume) {
                QVERIFY(place.isValid());
                // 0755 lets the unprivileged user reach the volume inside the temporary folder.
                QCOMPARE(::chmod(QFile::encodeName(place.path()).constData(), 0755), 0);
                const QString volume = place.path() + QStringLiteral("/volumen");
                // The tmpfs root is owned by uid and gid 65534, so that user can write at its top.
                const QByteArray failed = mounted.tmpfs(volume, "size=4m,uid=65534,gid=65534,mode=0755");
                QVERIFY2(failed.isEmpty(), failed.constData());
                const QString fotos = setUp == QLatin1String("closed parent") ? volume + QStringLiteral("/privada/fotos")
                                                                              : volume + QStringLiteral("/fotos");
                QVERIFY(QDir().mkpath(fotos));
                QVERIFY(writeBmp(fotos + QStringLiteral("/dibujo.Bmp"), box->picture));
                // The pictures folder and file belong to 65534, who must be able to delete the
                // file.
                for (const QString &mine : {fotos, fotos + QStringLiteral("/dibujo.Bmp")})
                    QCOMPARE(::chown(nativePath(mine).constData(), 65534, 65534), 0);
                // With mode 0711, privada can be passed through but not listed by others.
                if (setUp == QLatin1String("closed parent"))
                    QCOMPARE(::chmod(nativePath(volume + QStringLiteral("/privada")).constData(), 0711), 0);
                else
                    QVERIFY(QDir().mkpath(volume + QStringLiteral("/.Trash-65534"))); // root's
                qputenv(VolumeVariable, nativePath(volume));
            }
            checkUnprivilegedRun();
            // The variable is cleared so later rows never see a stale volume.
            qunsetenv(VolumeVariable);
            return;
        }
        // Volume rows were mounted by the privileged run; every other mount made here needs the
        // superuser.
        if (mounts && !onVolume && ::geteuid() != 0)
            QSKIP("mounting a volume needs the superuser");

        QString folder = box->pics;
        QByteArray name = "dibujo.Bmp";
        QString trash = box->trash, inTrash;     // where it is expected, and under what name
        QString original;                        // its Path in the .trashinfo, unescaped
        Mounted mounted;
        const QString data = box->userData.path();
        // The guard restores 0755 on the pictures folder at every exit, so the read-only folder
        // row leaves the sandbox removable.
        const auto restoreMode = qScopeGuard([this] { ::chmod(nativePath(box->pics).constData(), 0755); });

        if (setUp == QLatin1String("trash link")) {
            QVERIFY(QDir().mkpath(data + QStringLiteral("/otra")));
            // Trash is a link to otra, a folder the person owns in the same data folder. The file
            // is still moved there and is expected in otra.
            QVERIFY(QFile::link(QStringLiteral("otra"), data + QStringLiteral("/Trash")));
            trash = data + QStringLiteral("/otra");
        } else if (setUp == QLatin1String("files link")) {
            QVERIFY(QDir().mkpath(box->trash) && QDir().mkpath(data + QStringLiteral("/f"))
                    && QDir().mkpath(data + QStringLiteral("/i")));
            // files and info are relative links to sibling folders, and the move must still work
            // through them.
            QVERIFY(QFile::link(QStringLiteral("../f"), box->trash + QStringLiteral("/files")));
            QVERIFY(QFile::link(QStringLiteral("../i"), box->trash + QStringLiteral("/info")));
        } else if (setUp == QLatin1String("long name")) {
            name = "largo-";
            // "largo-" is 6 bytes, and 120 two-byte ñ bring it to exactly 246. left(246) therefore
            // cuts no character, and ".Bmp" makes 250.
            while (name.size() < 246)
                name += "\xC3\xB1"; // ñ
            name = name.left(246) + ".Bmp";
            QCOMPARE(name.size(), 250);
            QVERIFY(writeBmp(nativeNamedPath(folder, name), box->picture));
            browser().File1->refresh();
        } else if (setUp == QLatin1String("crowded")) {
            QVERIFY(QDir().mkpath(box->trash + QStringLiteral("/files")) && QDir().mkpath(box->trash + QStringLiteral("/info")));
            // Fills dibujo.Bmp and dibujo.2.Bmp through dibujo.9999.Bmp, each with its info, so
            // the next free name is dibujo.10000.Bmp.
            for (int n = 1; n < 10000; ++n) {
                const QString entry = n == 1 ? QStringLiteral("dibujo.Bmp") : QStringLiteral("dibujo.%1.Bmp").arg(n);
                QVERIFY(writeNativeFile(box->trash + QStringLiteral("/files/") + entry, QByteArray::number(n)));
                QVERIFY(writeNativeFile(box->trash + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo"),
                                        "[Trash Info]\nPath=/antes/" + QByteArray::number(n) + "\n"));
            }
            inTrash = QStringLiteral("dibujo.10000.Bmp");
        } else if (setUp == QLatin1String("full") || setUp == QLatin1String("no inodes")) {
            // The home, its trash and the file on one volume with no room left.
            const QString volume = box->root + QStringLiteral("/lleno");
            // The full row gets a 1 MiB volume, and the no-inodes row gets a 4 MiB volume limited
            // to 16 inodes.
            const QByteArray failed = mounted.tmpfs(volume, setUp == QLatin1String("full") ? "size=1m" : "size=4m,nr_inodes=16");
            QVERIFY2(failed.isEmpty(), failed.constData());
            QVERIFY(QDir().mkpath(volume + QStringLiteral("/datos/Trash/files"))
                    && QDir().mkpath(volume + QStringLiteral("/datos/Trash/info")));
            // Putting the data home on the same volume places the home trash where no room is
            // left.
            qputenv("XDG_DATA_HOME", nativePath(volume + QStringLiteral("/datos")));
            folder = volume;
            QVERIFY(writeBmp(folder + QStringLiteral("/dibujo.Bmp"), box->picture));
            // The volume is filled only after the file and the trash folders exist, so only what
            // the move itself creates lacks room.
            if (setUp == QLatin1String("full"))
                fillBytes(volume);
            else
                fillInodes(volume);
            trash = volume + QStringLiteral("/datos/Trash");
        } else if (setUp.startsWith(QLatin1String("bind"))) {
            // The pictures' folder again, through another mount of the same
            // file system: a rename between the two mounts fails.
            if (setUp == QLatin1String("bind, no trash"))
                QVERIFY(writeNativeFile(box->pics + QStringLiteral("/.Trash-0"), "no es una carpeta"));
            folder = box->root + QStringLiteral("/montada");
            const QByteArray failed = mounted.bind(box->pics, folder);
            QVERIFY2(failed.isEmpty(), failed.constData());
            // The mount gets a trash of its own, named for uid 0 because these rows run as the
            // superuser.
            trash = folder + QStringLiteral("/.Trash-0");
            original = QStringLiteral("dibujo.Bmp"); // relative to the mount's top
        } else if (setUp.startsWith(QLatin1String("volume")) || setUp == QLatin1String("read-only volume")) {
            folder = box->root + QStringLiteral("/volumen");
            const QByteArray failed = mounted.tmpfs(folder, "size=4m");
            QVERIFY2(failed.isEmpty(), failed.constData());
            QVERIFY(writeBmp(folder + QStringLiteral("/dibujo.Bmp"), box->picture));
            if (setUp == QLatin1String("read-only volume")) {
                // The read-only remount comes after the file is written, so the file exists but
                // cannot be removed.
                const QByteArray notReadOnly = mounted.readOnly();
                QVERIFY2(notReadOnly.isEmpty(), notReadOnly.constData());
            } else if (setUp == QLatin1String("volume shared trash")) {
                // A sticky .Trash for every user: each has a folder of their own in it.
                QVERIFY(QDir().mkpath(folder + QStringLiteral("/.Trash")));
                // 01777 makes the shared .Trash writable by all and sticky. Inside it, each user's
                // trash is a folder named after their uid.
                QCOMPARE(::chmod(nativePath(folder + QStringLiteral("/.Trash")).constData(), 01777), 0);
                original = QStringLiteral("dibujo.Bmp");
                trash = folder + QStringLiteral("/.Trash/") + QString::number(::geteuid());
            } else {
                QVERIFY(QDir().mkpath(folder + QStringLiteral("/otra")));
                // On the volume, .Trash-0 is a link, which makes that trash unsafe and leads to
                // the question.
                QVERIFY(QFile::link(QStringLiteral("otra"), folder + QStringLiteral("/.Trash-0")));
                trash = folder + QStringLiteral("/otra");
            }
        } else if (setUp == QLatin1String("read-only folder")) {
            // With mode 0555 the folder is read-only, so the file cannot be removed at all and the
            // person is told why.
            QCOMPARE(::chmod(nativePath(box->pics).constData(), 0555), 0);
        } else if (onVolume) {
            const QString volume = QFile::decodeName(qgetenv(VolumeVariable));
            QVERIFY2(!volume.isEmpty(), "the volume was not made");
            folder = setUp == QLatin1String("closed parent") ? volume + QStringLiteral("/privada/fotos")
                                                             : volume + QStringLiteral("/fotos");
            // In the foreign trash row, .Trash-65534 was created by the superuser, so it belongs
            // to another user than the one running.
            trash = volume + QStringLiteral("/.Trash-") + QString::number(::geteuid());
            original = setUp == QLatin1String("closed parent") ? QStringLiteral("privada/fotos/dibujo.Bmp")
                                                               : QStringLiteral("fotos/dibujo.Bmp");
        }
        if (folder != box->pics)
            browser().Dir1->setFolder(folder);
        const QString file = nativeNamedPath(folder, name);
        const QByteArray bytes = folderState(folder).value(name);
        QVERIFY(!bytes.isEmpty());

        QVERIFY(selectFile(pathFromNative(name)));
        QVERIFY(!browser().Image1->pictureSize().isEmpty());
        // The first Yes confirms; the row's answer goes to any second question.
        rt->answer({Answer::Yes, answer});
        browser().cmdBorrar->click();

        const QList<MessageRequest> &boxes = rt->messages();
        if (outcome == QLatin1String("moved")) {
            // The confirmation alone.
            QVERIFY2(boxes.size() == 1,
                     qPrintable(QStringLiteral("not moved to the trash; the person was told: ") + boxes.value(1).prompt));
            QVERIFY(!exists(file));
            QVERIFY(browser().Image1->pictureSize().isEmpty());
            const FolderState files = folderState(trash + QStringLiteral("/files"));
            QByteArray entry = inTrash.toUtf8();
            // When no entry name is expected, the entry is found by matching the file's bytes.
            if (entry.isEmpty()) {
                // The one entry that holds the file's bytes.
                for (auto it = files.cbegin(); it != files.cend(); ++it)
                    if (it.value() == bytes)
                        entry = it.key();
            }
            QVERIFY2(files.value(entry) == bytes, "the file is not in the trash as it was");
            // ".trashinfo" adds 10 bytes, and the info file's name must also fit within 255 bytes.
            QVERIFY2(entry.size() + 10 <= 255, entry.constData()); // its .trashinfo's name fits too
            if (setUp == QLatin1String("long name")) {
                // A shortened name must keep the start of the original and its ".Bmp" ending. A
                // round trip through UTF-8 shows that no two-byte character was split.
                QVERIFY2(entry.endsWith(".Bmp") && name.startsWith(entry.chopped(4)), entry.constData());
                QVERIFY2(QString::fromUtf8(entry).toUtf8() == entry, "a character was cut in two");
            }
            QFile info(trash + QStringLiteral("/info/") + pathFromNative(entry) + QStringLiteral(".trashinfo"));
            QVERIFY2(info.open(QIODevice::ReadOnly), qPrintable(info.fileName()));
            const QList<QByteArray> lines = info.readAll().split('\n');
            // An empty original means the full native path is expected; otherwise the path is
            // relative to the volume's top.
            const QByteArray path = original.isEmpty() ? nativePath(file) : original.toUtf8();
            QCOMPARE(lines.value(1), "Path=" + QByteArray(path).toPercentEncoding("/"));
            if (setUp == QLatin1String("crowded")) {
                QFile first(box->trash + QStringLiteral("/info/dibujo.Bmp.trashinfo"));
                QVERIFY(first.open(QIODevice::ReadOnly));
                QCOMPARE(first.readAll(), QByteArray("[Trash Info]\nPath=/antes/1\n"));
            }
            return;
        }

        // The confirmation and then either the question or the notice.
        QCOMPARE(boxes.size(), 2);
        const MessageRequest &second = boxes.at(1);
        QCOMPARE(second.title, QStringLiteral("Eliminar Archivo"));
        if (outcome == QLatin1String("asked")) {
            QCOMPARE(second.prompt, noTrashQuestion(reason));
            QCOMPARE(second.flags, MsgBox::YesNo | MsgBox::Exclamation | MsgBox::DefaultButton2);
        } else {
            QCOMPARE(second.prompt, notDeletedMessage(reason));
            QCOMPARE(second.flags, MsgBox::Exclamation);
        }
        // Nothing was left half-way in a trash.
        QCOMPARE(folderState(trash + QStringLiteral("/files")).size(), 0);
        QCOMPARE(folderState(trash + QStringLiteral("/info")).size(), 0);
        // Only an asked row can bring a Yes here; every told row answers No and keeps its file.
        if (answer == Answer::Yes) {
            QVERIFY2(!exists(file), "Yes did not delete the file");
            QVERIFY(browser().Image1->pictureSize().isEmpty());
        } else {
            QVERIFY2(folderState(folder).value(name) == bytes, "the file was not kept as it was");
            QVERIFY2(!browser().Image1->pictureSize().isEmpty(), "the preview was cleared although the file stays");
        }
        QVERIFY(!rt->registry().hasEnded());
    }

    // The offer to delete a damaged picture asks the same second question
    // where no trash can be had: its default keeps the file, Yes deletes it.
    void damagedPictureWithoutTrash_data()
    {
        QTest::addColumn<QList<int>>("answers"); // to the offer, then to the question
        QTest::addColumn<bool>("kept");
        // The first row queues only the answer to the offer, and the test expects the second
        // question to keep the file, as Enter on its default would.
        QTest::newRow("Enter keeps it") << QList<int>{Answer::Ok} << true;
        QTest::newRow("Yes deletes it") << QList<int>{Answer::Ok, Answer::Yes} << false;
    }
    void damagedPictureWithoutTrash()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, kept);
        // The data folder sits under a file, so no home trash can be made.
        qputenv("XDG_DATA_HOME", nativePath(box->pics + QStringLiteral("/notas.txt/datos")));
        rt->answer(answers);
        QVERIFY(selectFile(QStringLiteral("rota.jpg")));
        QCOMPARE(rt->messages().size(), 2);
        QCOMPARE(rt->messages().at(0).title, QStringLiteral("Error de Carga de Archivo"));
        QCOMPARE(rt->messages().at(1).prompt, noTrashQuestion(QStringLiteral(
            "No se encuentra la Papelera de su carpeta personal y no se puede crear.")));
        QCOMPARE(rt->messages().at(1).flags, MsgBox::YesNo | MsgBox::Exclamation | MsgBox::DefaultButton2);
        QVERIFY2(exists(box->pics + QStringLiteral("/rota.jpg")) == kept,
                 kept ? "deleted for good without a Yes" : "Yes did not delete the file");
    }

    // The desktop's own tools (GIO, with gvfs behind it) list the file in
    // the trash under the path it had, and put it back there.
    void restoredByTheDesktop()
    {
        // The space and "#" in the name must survive the .trashinfo encoding for the desktop's
        // tools to match the path.
        const QString name = QStringLiteral("mi dibujo #1.Bmp");
        const QString file = box->pics + QLatin1Char('/') + name;
        QVERIFY(writeBmp(file, box->picture));
        browser().File1->refresh();
        const QByteArray bytes = folderState(box->pics).value(name.toUtf8());
        QVERIFY(selectFile(name));
        rt->answer({Answer::Yes});
        browser().cmdBorrar->click();
        QVERIFY(!exists(file));

        // Each in a session bus of its own, which starts gvfs's trash.
        const auto gio = [](const QStringList &arguments) {
            QProcess process;
            process.start(QStringLiteral("dbus-run-session"),
                          QStringList{QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("trash")} + arguments);
            process.waitForFinished(120000);
            return std::pair{process.exitCode(), process.readAllStandardOutput()};
        };
        const auto [listed, list] = gio({QStringLiteral("--list")});
        QVERIFY2(listed == 0, "gio trash --list failed");
        QString uri;
        // Each listed line is a trash URI and the original path, separated by a tab; the URI whose
        // path equals the deleted file is kept.
        for (const QByteArray &line : list.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() == 2 && fields.at(1) == nativePath(file))
                uri = QString::fromUtf8(fields.at(0));
        }
        QVERIFY2(!uri.isEmpty(), ("gio does not list the file under the path it had:\n" + list).constData());
        const auto [restored, output] = gio({QStringLiteral("--restore"), uri});
        QVERIFY2(restored == 0 && exists(file), ("gio did not restore the file: " + output).constData());
        QCOMPARE(folderState(box->pics).value(name.toUtf8()), bytes);
        // Restoring removes the info entry as well, leaving the trash's info folder empty.
        QCOMPARE(folderState(box->trash + QStringLiteral("/info")).size(), 0);
    }

    void validPictureUnderAnotherNameIsRefusedNotOffered()
    {
        // JPEG bytes under a .png ending are refused with an exclamation, and no deletion is
        // offered for them.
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
