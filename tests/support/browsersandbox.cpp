// SPDX-License-Identifier: GPL-3.0-or-later
#include "browsersandbox.h"

#include "picturefixtures.h"
#include "runtimefixture.h"

#include "app/form2.h"
#include "browser/frmdrag.h"
#include "platform/controls/controls.h"
#include "platform/runtime/events.h"
#include "platform/runtime/formwidget.h"
#include "platform/controls/filelistbox.h"
#include "platform/system/filenames.h"
#include "platform/system/volumes.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumenaro::test {

// Builds the whole tree inside the temporary folder, makes pics the current folder, points
// XDG_DATA_HOME at userData and installs a volume list. The destructor undoes each of these.
Sandbox::Sandbox()
{
    // The canonical form resolves any links in the temporary folder's own path, so every path
    // built from root is in that resolved form.
    root = QDir(dir.path()).canonicalPath();
    pics = root + QStringLiteral("/pics");
    usb = root + QStringLiteral("/usb");
    QDir().mkpath(pics + QStringLiteral("/sub"));
    QDir().mkpath(usb + QStringLiteral("/fotos"));
    picture = blockPicture(QSize(64, 48));
    writeJpeg(pics + QStringLiteral("/foto.jpg"), picture);
    writeJpeg(pics + QStringLiteral("/FOTO2.JPG"), picture);
    writeBmp(pics + QStringLiteral("/dibujo.Bmp"), picture);
    writeGif(pics + QStringLiteral("/anim.gif"), indexedPicture(picture));
    writeNativeFile(pics + QStringLiteral("/notas.txt"), "hola");
    writeNativeFile(usb + QStringLiteral("/stick.jpg"), "x");
    // The current folder is saved before switching, so the destructor can go back to it.
    previous = QDir::currentPath();
    QDir::setCurrent(pics);
    // qgetenv gives a null array when the variable is unset, which the destructor tells apart from
    // an empty value.
    m_previousUserData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(userData.path()));
    trash = QDir(userData.path()).canonicalPath() + QStringLiteral("/Trash");
    // The lambda captures this, so it must be cleared before the sandbox dies. root/cd is never
    // created, giving a drive whose folder is missing.
    setVolumeSource([this] {
        return QList<Volume>{{QStringLiteral("/"), QString()},
                             {usb, QStringLiteral("USB")},
                             {root + QStringLiteral("/cd"), QStringLiteral("CD")}};
    });
}

namespace {

// Callback for nftw. FTW_DEPTH reports a folder as FTW_DP only after its contents, so rmdir meets
// an emptied folder. With FTW_PHYS, links are unlinked rather than followed. Returning 0 keeps the
// walk going even when a removal fails.
int removeEntry(const char *path, const struct stat *, int type, FTW *)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

} // namespace

Sandbox::~Sandbox()
{
    // Teardown runs in reverse of the constructor: the volume source goes first, because its
    // lambda refers to this sandbox.
    setVolumeSource(nullptr);
    QDir::setCurrent(previous);
    if (m_previousUserData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_previousUserData);
    // By the native names: QTemporaryDir cannot remove names that are not UTF-8.
    ::nftw(nativePath(dir.path()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    ::nftw(nativePath(userData.path()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// lstat does not follow links, so a dangling link still counts as existing.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

frmDrag &browser()
{
    return windowInstance<frmDrag>();
}

bool openBrowser()
{
    windowInstance<Form2>().cmdInicio->click();
    return browser().isVisible();
}

QStringList listedFiles()
{
    QStringList names;
    for (int i = 0; i < browser().File1->count(); ++i)
        names << browser().File1->entry(i);
    return names;
}

bool selectFile(const QString &name)
{
    // A name that is not listed gives -1 and returns false before any waiting.
    const int row = int(listedFiles().indexOf(name));
    if (row < 0)
        return false;
    // A window closed a moment ago (the full view) gives the browser its
    // focus back, which scrolls the list to its current name: a person
    // waits for the browser to be back before aiming at a name.
    QDeadlineTimer back(std::chrono::seconds(30));
    // The browser counts as back once its form is the active window and holds the focused widget.
    const auto isBack = [] {
        QWidget *form = browser().form();
        QWidget *focus = QApplication::focusWidget();
        return QApplication::activeWindow() == form && focus && form->isAncestorOf(focus);
    };
    // Events are processed in 10 ms slices until the browser is back or 30 seconds pass. On
    // timeout the click still goes ahead.
    while (!isBack() && !back.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    // Scrolled into view, then pressed with the mouse, as a person does.
    FileListBox *files = browser().File1;
    const QModelIndex index = files->model()->index(row, 0);
    // scrollTo first, so that visualRect lies inside the viewport when the mouse is pressed at its
    // centre.
    files->scrollTo(index);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(index).center());
    if (files->selectedIndex() != row) {
        qWarning("selectFile: %s pressed (row %d), row %d selected instead (%s)", qPrintable(name), row, files->selectedIndex(), qPrintable(files->entry(files->selectedIndex())));
        return false;
    }
    return picturesArrived();
}

void clickPreview()
{
    QTest::mouseClick(browser().Image1, Qt::LeftButton, {}, QPoint(10, 10));
    // Unlike selectFile, the result of picturesArrived is ignored here.
    picturesArrived();
}

namespace {

QByteArray fileHash(const QByteArray &path)
{
    // O_NOFOLLOW makes open fail on a link, giving "unreadable". folderState only passes entries
    // that are not links.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        hash.addData(QByteArrayView(buffer, n));
    ::close(fd);
    // A read error leaves n at -1, so a partial hash is never returned. An empty file yields "file
    // " followed by the 64-hex-digit SHA-256 of no bytes.
    return n < 0 ? QByteArray("unreadable") : "file " + hash.result().toHex();
}

} // namespace

FolderState folderState(const QString &folder)
{
    FolderState state;
    const QByteArray native = nativePath(folder);
    DIR *dir = ::opendir(native.constData());
    // A missing or unreadable folder gives an empty map, the same as an empty folder.
    if (!dir)
        return state;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = native + '/' + name;
        struct stat st;
        // An entry removed between readdir and lstat is recorded as "vanished".
        if (::lstat(path.constData(), &st) != 0) {
            state.insert(name, "vanished");
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink does not add a terminator, so only n bytes are used. A failure (-1) leaves
            // an empty target, and targets over 4096 bytes are cut short.
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            state.insert(name, "link " + QByteArray(target, n > 0 ? n : 0));
        } else if (S_ISDIR(st.st_mode)) {
            state.insert(name, "folder");
        } else {
            state.insert(name, fileHash(path));
        }
    }
    ::closedir(dir);
    return state;
}

} // namespace lumenaro::test
