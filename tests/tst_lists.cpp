// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"
#include "support/unprivileged.h"

#include "platform/controls/dirlistbox.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/folderhandover.h"
#include "platform/system/filenames.h"
#include "platform/system/folderlisting.h"
#include "platform/system/namesort.h"
#include "platform/runtime/messagebox.h"
#include "platform/errors/runtimeerror.h"
#include "platform/system/volumes.h"
#include "platform/system/wildcard.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// A folder whose reading fails part of the way (a disc going bad, a network
// share dropping): while a ReadFailure lives, reading a folder of the test's
// own in this program fails with EIO after the given number of entries. It
// stands in for the C library's readdir(), through which the system layer
// reads folders.
namespace {
int readdirFailsAfter = -1;
int foldersReadToTheEnd = 0; // reads of the test's folders that found their end
std::string testFolders;     // the temporary folder, where the test's lie, links resolved

struct ReadFailure
{
    explicit ReadFailure(int entries) { readdirFailsAfter = entries; }
    ~ReadFailure() { readdirFailsAfter = -1; }
    ReadFailure(const ReadFailure &) = delete;
    ReadFailure &operator=(const ReadFailure &) = delete;
};

// Other libraries in the process read folders of their own (fontconfig its
// font folders): only the test's are failed and counted.
bool isTestFolder(DIR *dir)
{
    const int saved = errno;
    const std::string link = "/proc/self/fd/" + std::to_string(::dirfd(dir));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    errno = saved;
    return !testFolders.empty() && length > 0
           && std::string_view(target, size_t(length)).starts_with(testFolders);
}
} // namespace

extern "C" struct dirent *readdir(DIR *dir)
{
    using Real = struct dirent *(*)(DIR *);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir"));
    if (readdirFailsAfter >= 0 && isTestFolder(dir)) {
        if (readdirFailsAfter == 0) {
            errno = EIO;
            return nullptr;
        }
        --readdirFailsAfter; // this entry still comes through
    }
    // The end of a folder leaves errno as it was; a failure sets it.
    const int saved = errno;
    errno = 0;
    struct dirent *entry = real(dir);
    const bool atTheEnd = !entry && errno == 0;
    if (entry || atTheEnd)
        errno = saved;
    if (atTheEnd && isTestFolder(dir))
        ++foldersReadToTheEnd;
    return entry;
}

using namespace lumenaro;
using lumenaro::test::errorOf;
using lumenaro::test::pathFromNative;
using lumenaro::test::writeNativeFile;

namespace {

// Paths of the fixture are built as escaped strings and created through the
// native calls, so that names which are not UTF-8 can be made too.
QString tempPath(const QTemporaryDir &dir)
{
    return pathFromNative(QFile::encodeName(dir.path()));
}

void makeFile(const QString &path)
{
    QVERIFY2(writeNativeFile(path, QByteArray()), qPrintable(displayText(path)));
}

void makeFolder(const QString &path)
{
    QVERIFY2(::mkdir(nativePath(path).constData(), 0755) == 0, qPrintable(displayText(path)));
}

void makeLink(const QString &target, const QString &link)
{
    QVERIFY2(::symlink(nativePath(target).constData(), nativePath(link).constData()) == 0,
             qPrintable(displayText(link)));
}

QString joined(const QStringList &list)
{
    return list.join(QLatin1Char('|'));
}

QStringList fileEntries(FileListBox &box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out.append(box.entry(i));
    return out;
}

QStringList dirTexts(const DirListBox &box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out.append(box.item(i)->text());
    return out;
}

// Opens a folder a test closed to everyone and removes it when the scope
// ends, whether the test passed or not; nothing when there is no such folder.
struct ClosedFolderRemover
{
    QString path;
    ~ClosedFolderRemover()
    {
        ::chmod(nativePath(path).constData(), 0755);
        ::rmdir(nativePath(path).constData());
    }
};

// Counts how many times an event is raised.
struct EventCounter
{
    explicit EventCounter(Event &event)
    {
        event.bind([this] { ++count; });
    }
    int count = 0;
};

// Puts a fixed volume table in place for one test.
struct VolumeTable
{
    explicit VolumeTable(QList<Volume> list)
        : shared(std::make_shared<QList<Volume>>(std::move(list)))
    {
        auto table = shared;
        setVolumeSource([table] { return *table; });
    }
    ~VolumeTable() { setVolumeSource({}); }
    std::shared_ptr<QList<Volume>> shared;
};

// Shows a file list of `folder` on its own, with the focus.
void showWithFocus(FileListBox &box, const QString &folder)
{
    box.setPath(folder);
    box.resize(200, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
}

// A double click as the window system delivers it: press, release, double
// click, release.
void doubleClick(QWidget *widget, QPoint spot)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, spot);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, spot);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, spot);
}

} // namespace

class TestLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void wildcard_data();
    void wildcard();

    void fileList_data();
    void fileList();
    void fileListSortsIgnoringCase();
    void nameSortMatchesPlainSort();
    void fileListListsAnew();
    void fileListFailures_data();
    void fileListFailures();
    void fileListSelection();
    void fileListKeyboardAndMouse();
    void fileListInputRaisesClickOnce_data();
    void fileListInputRaisesClickOnce();
    void fileListReadFailure();
    void fileListReadsOncePerChange();
    void fileListNewPatternShowsChanges_data();
    void fileListNewPatternShowsChanges();
    void folderOpenReadsOnceForBothLists();
    void filesHandedOnLastUntilTheNextEvent();
    void nonUtf8Names();

    void driveText_data();
    void driveText();
    void driveOfPath_data();
    void driveOfPath();
    void driveCurrentFolder();
    void mountPointNamedInLatin1();

    void driveListBox();
    void driveListBoxUserPick();
    void driveListBoxRefreshesOnPopup();

    void dirListAncestorsAndSubfolders();
    void dirListOnMountedDrive();
    void dirListEvents();
    void dirListFailures_data();
    void dirListFailures();
    void dirListUserOpens();
    void dirListUserFailureReported();
    void currentItemOnlyInTheFocusedList();

private:
    QTemporaryDir m_dir;
    QString m_root;      // escaped path of m_dir
    QString m_files;     // the file list's fixture folder
    QString m_work;      // the process's current folder during the tests
    QByteArray m_savedCwd;
    QStringList m_messages;
};

void TestLists::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = tempPath(m_dir);
    testFolders = QFile::encodeName(QFileInfo(QDir::tempPath()).canonicalFilePath()).toStdString() + '/';
    QVERIFY(testFolders.size() > 1);

    // The file list's folder.
    m_files = m_root + QStringLiteral("/archivos");
    makeFolder(m_files);
    for (const char *name : {"b.jpg", "A.JPG", "c.Gif", "readme", ".oculto.jpg"})
        makeFile(m_files + QLatin1Char('/') + QLatin1String(name));
    makeFolder(m_files + QStringLiteral("/carpeta.jpg"));
    makeLink(QStringLiteral("b.jpg"), m_files + QStringLiteral("/enlace.jpg"));
    makeLink(QStringLiteral("no-existe"), m_files + QStringLiteral("/roto.jpg"));
    makeLink(QStringLiteral("carpeta.jpg"), m_files + QStringLiteral("/enlace-carpeta.jpg"));
    QVERIFY(::mkfifo(nativePath(m_files + QStringLiteral("/tubo.jpg")).constData(), 0644) == 0);

    // The process works from a folder of its own, so that the current drive
    // and current folder are known.
    m_work = m_root + QStringLiteral("/disco/trabajo");
    makeFolder(m_root + QStringLiteral("/disco"));
    makeFolder(m_work);
    char buffer[4096];
    QVERIFY(::getcwd(buffer, sizeof buffer));
    m_savedCwd = buffer;
    QVERIFY(::chdir(nativePath(m_work).constData()) == 0);

    setMessageBoxPresenter([this](const MessageRequest &request) {
        m_messages.append(request.prompt);
        return Answer::Ok;
    });
}

void TestLists::cleanupTestCase()
{
    setMessageBoxPresenter({});
    QVERIFY(::chdir(m_savedCwd.constData()) == 0);
}

void TestLists::cleanup()
{
    setVolumeSource({});
    m_messages.clear();
}

// --- Patterns -------------------------------------------------------------------------

void TestLists::wildcard_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    QTest::newRow("*.* any") << "*.*" << "foto.jpg" << true;
    QTest::newRow("*.* no dot") << "*.*" << "LEEME" << true;
    QTest::newRow("* no dot") << "*" << "LEEME" << true;
    QTest::newRow("ext other case") << "*.jpg" << "FOTO.JPG" << true;
    QTest::newRow("pattern upper") << "*.JPG" << "foto.jpg" << true;
    QTest::newRow("ext longer") << "*.jpg" << "foto.jpeg" << false;
    QTest::newRow("ext suffix only") << "*.jpg" << "foto.jpg.bak" << false;
    QTest::newRow("ext whole name") << "*.jpg" << ".jpg" << true;
    QTest::newRow("ext shorter name") << "*.jpg" << "jpg" << false;
    QTest::newRow("star then text") << "*jpg" << "JPG" << true;
    QTest::newRow("star then text twice") << "*.jpg.jpg" << "a.jpg" << false;
    QTest::newRow("? one") << "?.gif" << "a.gif" << true;
    QTest::newRow("? not two") << "?.gif" << "ab.gif" << false;
    QTest::newRow("? not zero") << "foto?.bmp" << "foto.bmp" << false;
    QTest::newRow("? inside") << "foto?.bmp" << "foto7.bmp" << true;
    QTest::newRow("stars") << "a*b*c" << "aXXbYc" << true;
    QTest::newRow("stars backtrack") << "a*b*c" << "aXbYcZ" << false;
    QTest::newRow("list first") << "*.jpg;*.gif" << "x.jpg" << true;
    QTest::newRow("list second") << "*.jpg;*.gif" << "x.GIF" << true;
    QTest::newRow("list none") << "*.jpg;*.gif" << "x.bmp" << false;
    QTest::newRow("list empty parts") << ";;*.gif;" << "x.gif" << true;
    QTest::newRow("list not trimmed") << "*.jpg; *.gif" << "x.gif" << false;
    QTest::newRow("empty") << "" << "x.jpg" << false;
    QTest::newRow("only separator") << ";" << "x.jpg" << false;
    QTest::newRow("no wildcard exact") << "foto.jpg" << "FOTO.JPG" << true;
    QTest::newRow("no wildcard longer") << "foto.jpg" << "foto.jpgx" << false;
    QTest::newRow("brackets literal") << "[ab].jpg" << "[AB].jpg" << true;
    QTest::newRow("brackets no class") << "[ab].jpg" << "a.jpg" << false;
    QTest::newRow("accented case") << QString::fromUtf8("ÑANDÚ*") << QString::fromUtf8("ñandú.jpg") << true;
    QTest::newRow("escaped byte by ?") << "a?o.jpg" << pathFromNative("a\xF1o.jpg") << true;
    QTest::newRow("escaped byte by *") << "*.JPG" << pathFromNative("a\xF1o.jpg") << true;
}

void TestLists::wildcard()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(WildcardPattern(pattern).matches(name), matches);
}

// --- The file list --------------------------------------------------------------------

void TestLists::fileList_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // Hidden files, folders (also through links), and the pipe never appear;
    // links to files and links that lead nowhere do.
    QTest::newRow("all") << "*.*" << "A.JPG|b.jpg|c.Gif|enlace.jpg|readme|roto.jpg";
    QTest::newRow("jpg") << "*.jpg" << "A.JPG|b.jpg|enlace.jpg|roto.jpg";
    QTest::newRow("list") << "*.gif;readme" << "c.Gif|readme";
    QTest::newRow("exact") << "B.JPG" << "b.jpg";
    QTest::newRow("empty lists nothing") << "" << "";
    QTest::newRow("no match") << "*.bmp" << "";
}

void TestLists::fileList()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);

    FileListBox box;
    QCOMPARE(box.path(), m_work);
    QCOMPARE(box.pattern(), QStringLiteral("*.*"));
    box.setPath(m_files);
    QCOMPARE(box.path(), m_files);
    box.setPattern(pattern);
    QCOMPARE(box.pattern(), pattern);
    QCOMPARE(joined(fileEntries(box)), expected);
    QCOMPARE(box.model()->rowCount(), box.count());
}

void TestLists::fileListSortsIgnoringCase()
{
    QTemporaryDir dir;
    const QString root = tempPath(dir);
    // Names that differ only in case are ordered by their bytes.
    for (const char *name : {"zeta", "beta", "Alfa", "ALFA", "alfa2", "Beta1"})
        makeFile(root + QLatin1Char('/') + QLatin1String(name));
    FileListBox box;
    box.setPath(root);
    QCOMPARE(joined(fileEntries(box)), QStringLiteral("ALFA|Alfa|alfa2|beta|Beta1|zeta"));
}

namespace {

// Many names of a few long shared starts (a camera's, a dated one, Latin-1
// bytes that are not UTF-8, emoji outside the BMP), numbered, with their
// letters in every case, so that most names tie with others over many units
// and some differ from others only in case.
QStringList manySimilarNames()
{
    const QList<QString> starts = {
        QStringLiteral("IMG_"),
        QStringLiteral("IMG_2024"),
        QStringLiteral("IMG_20240101_120000_"),
        QStringLiteral("IMG."),
        QStringLiteral("IMGA"),
        QStringLiteral("dsc-0"),
        pathFromNative(QByteArrayLiteral("A\xf1o_2024_")),
        pathFromNative(QByteArrayLiteral("a\xd1O_2024_")),
        QStringLiteral("A\u00f1o_2024_"),
        QStringLiteral("\u00c1rbol "),
        QStringLiteral("\U0001F4F7_"),
        QStringLiteral("IMG_\U0001F600"),
    };
    const QList<QString> ends = {
        QStringLiteral(".JPG"), QStringLiteral(".jpg"), QStringLiteral(".Jpeg"), QString(),
        QStringLiteral(".jpg.bak"), QStringLiteral("~"), QStringLiteral(" (1).gif"), QStringLiteral("\U0001F600"),
    };
    std::mt19937 random(18);
    QSet<QString> names;
    while (names.size() < 4000) {
        const QString &start = starts[qsizetype(random() % quint32(starts.size()))];
        const int digits = 1 + int(random() % 6);
        QString name = start + QStringLiteral("%1").arg(random() % 100000, digits, 10, QLatin1Char('0'))
                       + ends[qsizetype(random() % quint32(ends.size()))];
        for (QChar &c : name) {
            if (c.unicode() < 0x80 && c.isLetter() && random() % 3 == 0)
                c = c.isUpper() ? c.toLower() : c.toUpper();
        }
        names.insert(name);
    }
    return names.values();
}

} // namespace

void TestLists::nameSortMatchesPlainSort()
{
    QStringList names = manySimilarNames();
    // Names of 4 and 8 units, and the shorter names they start with.
    for (const char *name : {"abcd", "ABCD", "aBcD", "abc", "abcdefgh", "ABCDEFGH", "abcdefg", "abcde"})
        names.append(QLatin1String(name));
    std::mt19937 random(7);
    std::shuffle(names.begin(), names.end(), random);
    NameList list;
    for (const QString &name : std::as_const(names))
        list.append(name);

    // The order the lists promise: by the case-folded text, unit by unit, a
    // text before the longer ones that start with it; names whose folded
    // texts are equal by the bytes of their native names.
    struct Keyed
    {
        std::u16string key;
        QByteArray bytes;
        QString name;
    };
    std::vector<Keyed> keyed;
    for (const QString &name : std::as_const(names)) {
        const QString folded = name.toCaseFolded();
        keyed.push_back({std::u16string(reinterpret_cast<const char16_t *>(folded.constData()), size_t(folded.size())),
                         nativePath(name), name});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.key != b.key)
            return a.key < b.key;
        return a.bytes < b.bytes;
    });
    QStringList expected;
    for (const Keyed &k : keyed)
        expected.append(k.name);

    sortNames(list);
    QCOMPARE(list.toList(), expected);
}

void TestLists::fileListListsAnew()
{
    QTemporaryDir dir;
    const QString root = tempPath(dir);
    makeFile(root + QStringLiteral("/uno.jpg"));
    FileListBox box;
    box.setPath(root);
    QCOMPARE(box.count(), 1);

    makeFile(root + QStringLiteral("/dos.jpg"));
    box.setPattern(QStringLiteral("*.jpg"));
    QCOMPARE(joined(fileEntries(box)), QStringLiteral("dos.jpg|uno.jpg"));

    makeFile(root + QStringLiteral("/tres.jpg"));
    box.setPath(root); // the same folder, read again
    QCOMPARE(box.count(), 3);

    QVERIFY(::unlink(nativePath(root + QStringLiteral("/uno.jpg")).constData()) == 0);
    box.refresh();
    QCOMPARE(joined(fileEntries(box)), QStringLiteral("dos.jpg|tres.jpg"));
}

void TestLists::fileListFailures_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("error");

    QTest::newRow("missing") << "archivos/no-existe" << int(Err::PathNotFound);
    QTest::newRow("a file") << "archivos/b.jpg" << int(Err::PathNotFound);
    QTest::newRow("empty") << "" << int(Err::PathNotFound);
    QTest::newRow("no permission") << "cerrada" << int(Err::PermissionDenied);
}

void TestLists::fileListFailures()
{
    QFETCH(QString, relative);
    QFETCH(int, error);

    const QString closed = m_root + QStringLiteral("/cerrada");
    const ClosedFolderRemover removeClosed{closed};
    if (relative == QLatin1String("cerrada")) {
        LUMENARO_RUN_UNPRIVILEGED_AS_ROOT();
        makeFolder(closed);
        ::chmod(nativePath(closed).constData(), 0);
    }
    const QString target = relative.isEmpty() ? relative : m_root + QLatin1Char('/') + relative;

    FileListBox box;
    box.setPath(m_files);
    const QStringList before = fileEntries(box);
    QCOMPARE(errorOf([&] { box.setPath(target); }), error);
    QCOMPARE(box.path(), m_files);
    QCOMPARE(fileEntries(box), before);
}

void TestLists::fileListSelection()
{
    FileListBox box;
    box.setPath(m_files);
    EventCounter clicks(box.Click);
    QCOMPARE(box.fileName(), QString());
    QCOMPARE(box.selectedIndex(), -1);

    box.setSelectedIndex(1);
    QCOMPARE(clicks.count, 1);
    QCOMPARE(box.fileName(), QStringLiteral("b.jpg"));

    box.setSelectedIndex(1); // choosing the same file again is another click
    QCOMPARE(clicks.count, 2);

    box.setSelectedIndex(99);
    QCOMPARE(clicks.count, 2);
    QCOMPARE(box.selectedIndex(), 1);

    box.setSelectedIndex(-1);
    QCOMPARE(clicks.count, 2);
    QCOMPARE(box.fileName(), QString());

    box.setSelectedIndex(0);
    box.setPattern(QStringLiteral("*.jpg")); // a new listing selects nothing
    QCOMPARE(box.fileName(), QString());
    QCOMPARE(clicks.count, 3);
}

void TestLists::fileListKeyboardAndMouse()
{
    FileListBox box;
    showWithFocus(box, m_files);
    EventCounter clicks(box.Click);

    QTest::keyClick(&box, Qt::Key_Down); // nothing highlighted: the first file
    QCOMPARE(clicks.count, 1);
    const int first = box.selectedIndex();
    QCOMPARE(first, 0);
    QCOMPARE(box.fileName(), box.entry(first));

    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(clicks.count, 2);
    QCOMPARE(box.selectedIndex(), first + 1);

    QTest::keyClick(&box, Qt::Key_Home);
    QCOMPARE(clicks.count, 3);
    QCOMPARE(box.selectedIndex(), 0);

    QTest::keyClick(&box, Qt::Key_Up); // already at the top: nothing moves
    QCOMPARE(clicks.count, 3);

    QTest::keyClick(&box, Qt::Key_End);
    QCOMPARE(clicks.count, 4);
    QCOMPARE(box.selectedIndex(), box.count() - 1);

    const QPoint spot = box.visualRect(box.model()->index(2, 0)).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, spot);
    QCOMPARE(clicks.count, 5);
    QCOMPARE(box.fileName(), box.entry(2));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, spot);
    QCOMPARE(clicks.count, 6);
}

namespace {

// What a person does to the file list, through the widget's own input path.
using ListInput = std::function<void(FileListBox &)>;

QPoint rowSpot(FileListBox &box, int row)
{
    return box.visualRect(box.model()->index(row, 0)).center();
}

ListInput keys(QList<int> sequence, Qt::KeyboardModifiers modifiers = {})
{
    return [sequence, modifiers](FileListBox &box) {
        for (int key : sequence)
            QTest::keyClick(&box, Qt::Key(key), modifiers);
    };
}

} // namespace

Q_DECLARE_METATYPE(ListInput)

void TestLists::fileListInputRaisesClickOnce_data()
{
    // Listed: A.JPG, b.jpg, c.Gif, enlace.jpg, readme, roto.jpg
    QTest::addColumn<ListInput>("input");
    QTest::addColumn<int>("row");    // highlighted at the end
    QTest::addColumn<int>("clicks"); // Click raised on the way

    QTest::newRow("first Down") << keys({Qt::Key_Down}) << 0 << 1;
    QTest::newRow("first Space") << keys({Qt::Key_Space}) << 0 << 1;
    QTest::newRow("first Up") << keys({Qt::Key_Up}) << 0 << 1;
    QTest::newRow("Down Down Up") << keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) << 0 << 3;
    QTest::newRow("End, Page Up") << keys({Qt::Key_End, Qt::Key_PageUp}) << 0 << 2;
    QTest::newRow("Page Down") << keys({Qt::Key_PageDown}) << 5 << 1;
    QTest::newRow("typed letters") << keys({Qt::Key_R}) << 4 << 1;
    QTest::newRow("Ctrl+Down, then Space")
        << ListInput([](FileListBox &box) {
               QTest::keyClick(&box, Qt::Key_Down);
               QTest::keyClick(&box, Qt::Key_Down, Qt::ControlModifier);
               QTest::keyClick(&box, Qt::Key_Down, Qt::ControlModifier);
               QTest::keyClick(&box, Qt::Key_Space);
           })
        << 2 << 3;
    QTest::newRow("Ctrl+Space keeps the highlight")
        << ListInput([](FileListBox &box) {
               QTest::keyClick(&box, Qt::Key_Down);
               QTest::keyClick(&box, Qt::Key_Space, Qt::ControlModifier);
           })
        << 0 << 1;
    QTest::newRow("press on a file twice")
        << ListInput([](FileListBox &box) {
               QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, rowSpot(box, 1));
               QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, rowSpot(box, 1));
           })
        << 1 << 2;
    QTest::newRow("drag down")
        << ListInput([](FileListBox &box) {
               QTest::mousePress(box.viewport(), Qt::LeftButton, {}, rowSpot(box, 0));
               QTest::mouseMove(box.viewport(), rowSpot(box, 1));
               QTest::mouseMove(box.viewport(), rowSpot(box, 2));
               QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, rowSpot(box, 2));
           })
        << 2 << 3;
    QTest::newRow("Ctrl+click keeps the highlight")
        << ListInput([](FileListBox &box) {
               QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, rowSpot(box, 3));
               QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, rowSpot(box, 3));
           })
        << 3 << 2; // a press on a file is a click on it, Ctrl or not
    QTest::newRow("press below the files")
        << ListInput([](FileListBox &box) {
               QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, rowSpot(box, 2));
               QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, box.viewport()->height() - 3));
           })
        << 2 << 1;
}

// Whatever the input, the highlighted file is the one Click last reported,
// and each move of the highlight was reported once.
void TestLists::fileListInputRaisesClickOnce()
{
    QFETCH(ListInput, input);
    QFETCH(int, row);
    QFETCH(int, clicks);

    FileListBox box;
    showWithFocus(box, m_files);
    int raised = 0;
    QString seen;
    box.Click.bind([&] {
        ++raised;
        seen = box.fileName();
    });

    input(box);
    QCOMPARE(box.selectedIndex(), row);
    QCOMPARE(seen, box.entry(row));
    QCOMPARE(raised, clicks);
}

void TestLists::fileListReadFailure()
{
    FileListBox box;
    box.setPath(m_work);
    const QStringList before = fileEntries(box);
    {
        const ReadFailure failure(3);
        QCOMPARE(errorOf([&] { box.setPath(m_files); }), int(Err::FileAccess));
    }
    QCOMPARE(box.path(), m_work);
    QCOMPARE(fileEntries(box), before);

    // Listed anew through the pattern: a failed reading shows nothing rather
    // than a part of the folder.
    box.setPath(m_files);
    QVERIFY(box.count() > 0);
    {
        const ReadFailure failure(3);
        box.setPattern(QStringLiteral("*"));
        QCOMPARE(box.count(), 0);
    }

    NameList names;
    names.append(u"kept");
    {
        const ReadFailure failure(2);
        QCOMPARE(scanFolder(m_files, EntryKind::Files, nullptr, names), int(Err::FileAccess));
    }
    QCOMPARE(names.toList(), QList<QString>{QStringLiteral("kept")});
}

// A new folder with the pattern put back first, as opening a folder does,
// and every keystroke in a filter, each read the folder once.
void TestLists::fileListReadsOncePerChange()
{
    FileListBox box;
    box.resize(200, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCoreApplication::processEvents();

    const auto readsFor = [&box](const std::function<void()> &change) {
        const int before = foldersReadToTheEnd;
        change();
        box.repaint(); // what the person sees
        (void)box.count();
        (void)box.entry(0);
        return foldersReadToTheEnd - before;
    };
    QCOMPARE(readsFor([&] {
                 box.setPattern(QStringLiteral("*.*"));
                 box.setPath(m_files);
             }),
             1);
    QCOMPARE(box.count(), 6);
    QCOMPARE(readsFor([&] { box.setPattern(QStringLiteral("*.j*")); }), 1);
    QCOMPARE(readsFor([&] { box.setPattern(QStringLiteral("*.jp*")); }), 1);
    QCOMPARE(box.entry(0), QStringLiteral("A.JPG"));
    QCOMPARE(readsFor([&] {}), 0);

    // The model's own accessors never read: what Qt asks of it while a new
    // pattern waits finds the list empty, and the view's next layout reads.
    const int before = foldersReadToTheEnd;
    box.setPattern(QStringLiteral("*.gif"));
    QCOMPARE(box.model()->rowCount(), 0);
    QVERIFY(!box.model()->index(0, 0).data().isValid());
    QCOMPARE(foldersReadToTheEnd - before, 0);
    QTRY_COMPARE(box.model()->rowCount(), 1);
    QCOMPARE(foldersReadToTheEnd - before, 1);
}

// Whatever changed in the folder since it was listed, a new pattern shows
// the folder as it is now.
void TestLists::fileListNewPatternShowsChanges_data()
{
    using Change = std::function<bool(const QString &folder, const QString &other)>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("listed");

    const auto native = [](const QString &path) { return nativePath(path); };
    const auto rename = [native](const QString &from, const QString &to) {
        return ::rename(native(from).constData(), native(to).constData()) == 0;
    };
    QTest::newRow("nothing") << Change([](const QString &, const QString &) { return true; }) << "a.jpg|b.jpg";
    QTest::newRow("a file made") << Change([](const QString &folder, const QString &) {
        return writeNativeFile(folder + QStringLiteral("/c.jpg"), QByteArray());
    }) << "a.jpg|b.jpg|c.jpg";
    QTest::newRow("a file removed") << Change([native](const QString &folder, const QString &) {
        return ::unlink(native(folder + QStringLiteral("/a.jpg")).constData()) == 0;
    }) << "b.jpg";
    QTest::newRow("a file renamed") << Change([rename](const QString &folder, const QString &) {
        return rename(folder + QStringLiteral("/a.jpg"), folder + QStringLiteral("/z.jpg"));
    }) << "b.jpg|z.jpg";
    QTest::newRow("a file moved in") << Change([rename](const QString &folder, const QString &other) {
        return rename(other + QStringLiteral("/x.jpg"), folder + QStringLiteral("/x.jpg"));
    }) << "a.jpg|b.jpg|x.jpg";
    QTest::newRow("a file moved out") << Change([rename](const QString &folder, const QString &other) {
        return rename(folder + QStringLiteral("/b.jpg"), other + QStringLiteral("/b.jpg"));
    }) << "a.jpg";
    QTest::newRow("a link made") << Change([native](const QString &folder, const QString &) {
        return ::symlink("a.jpg", native(folder + QStringLiteral("/l.jpg")).constData()) == 0;
    }) << "a.jpg|b.jpg|l.jpg";
    QTest::newRow("the folder replaced") << Change([rename, native](const QString &folder, const QString &other) {
        return rename(folder, other + QStringLiteral("/vieja"))
               && ::mkdir(native(folder).constData(), 0755) == 0
               && writeNativeFile(folder + QStringLiteral("/n.jpg"), QByteArray());
    }) << "n.jpg";
}

void TestLists::fileListNewPatternShowsChanges()
{
    using Change = std::function<bool(const QString &folder, const QString &other)>;
    QFETCH(Change, change);
    QFETCH(QString, listed);

    QTemporaryDir dir;
    const QString folder = tempPath(dir) + QStringLiteral("/fotos");
    const QString other = tempPath(dir) + QStringLiteral("/otra");
    makeFolder(folder);
    makeFolder(other);
    for (const char *name : {"a.jpg", "b.jpg", "c.gif"})
        makeFile(folder + QLatin1Char('/') + QLatin1String(name));
    makeFile(other + QStringLiteral("/x.jpg"));

    FileListBox box;
    box.setPath(folder);
    box.setPattern(QStringLiteral("*.*"));
    QCOMPARE(box.count(), 3);
    QVERIFY(change(folder, other));
    box.setPattern(QStringLiteral("*.jpg"));
    QCOMPARE(joined(fileEntries(box)), listed);
}

// Opening a folder in the folder list reads it once for both lists, as the
// browser binds them, and the file list shows what reading it alone shows.
void TestLists::folderOpenReadsOnceForBothLists()
{
    DirListBox folders;
    FileListBox files;
    FolderHandOver handOver;
    folders.setHandOver(&handOver);
    files.setHandOver(&handOver);
    files.setPattern(QStringLiteral("*.j*"));
    folders.Change.bind([&] { files.setPath(folders.path()); });

    const int before = foldersReadToTheEnd;
    folders.setFolder(m_files);
    QCOMPARE(foldersReadToTheEnd - before, 1);
    QCOMPARE(files.path(), m_files);
    const QStringList handedOn = fileEntries(files);
    QCOMPARE(joined(handedOn), QStringLiteral("A.JPG|b.jpg|enlace.jpg|roto.jpg"));
    QCOMPARE(foldersReadToTheEnd - before, 1);

    files.refresh(); // read by the file list alone
    QCOMPARE(foldersReadToTheEnd - before, 2);
    QCOMPARE(fileEntries(files), handedOn);

    // A handler that lets events through before it lists the files gets
    // the folder read anew.
    folders.setFolder(m_work);
    folders.Change.bind([&] {
        QCoreApplication::processEvents();
        files.setPath(folders.path());
    });
    const int nested = foldersReadToTheEnd;
    folders.setFolder(m_files);
    QCOMPARE(foldersReadToTheEnd - nested, 2);
    QCOMPARE(fileEntries(files), handedOn);
}

// The files handed from the folder list to the file list are taken once,
// for their own folder, and never once an event was processed or they were
// withdrawn; an object that goes first takes its queued withdrawal along.
void TestLists::filesHandedOnLastUntilTheNextEvent()
{
    NameList names;
    names.append(u"x.jpg");
    NameList taken;
    FolderHandOver handOver;
    handOver.offer(m_files, names);
    QVERIFY(!handOver.take(m_work, taken));
    QVERIFY(handOver.take(m_files, taken));
    QCOMPARE(taken.toList(), QList<QString>{QStringLiteral("x.jpg")});
    QVERIFY(!handOver.take(m_files, taken));

    handOver.offer(m_files, names);
    QCoreApplication::processEvents();
    QVERIFY(!handOver.take(m_files, taken));

    handOver.offer(m_files, names);
    handOver.withdraw();
    QVERIFY(!handOver.take(m_files, taken));

    {
        FolderHandOver shortLived;
        shortLived.offer(m_files, names);
    }
    QCoreApplication::processEvents();
}

// Why the volume table reads the mount table itself: QStorageInfo decodes
// mount points as UTF-8, so a volume mounted on a folder named in Latin-1
// does not lead back to its folder; ours does.
void TestLists::mountPointNamedInLatin1()
{
    if (::geteuid() != 0)
        QSKIP("mounting a volume needs the superuser");
    QTemporaryDir content;
    const QByteArray where = QByteArray("/media/lumenaro-a\xF1o-") + QByteArray::number(::getpid());
    QVERIFY(::mkdir(where.constData(), 0755) == 0);
    const auto removeMountPoint = qScopeGuard([&where] { ::rmdir(where.constData()); });
    if (::mount(QFile::encodeName(content.path()).constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("bind mounts are not allowed here");
    const auto unmount = qScopeGuard([&where] { ::umount2(where.constData(), MNT_DETACH); });

    const QList<Volume> drives = volumes();
    const auto ours = std::find_if(drives.begin(), drives.end(),
                                   [&where](const Volume &v) { return nativePath(v.mountPoint) == where; });
    QVERIFY2(ours != drives.end(), "the volume is listed by its own name");
    NameList names;
    QCOMPARE(scanFolder(ours->mountPoint, EntryKind::Files, nullptr, names), 0);

    bool qtLeadsBack = false;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        qtLeadsBack = qtLeadsBack || QFile::encodeName(volume.rootPath()) == where;
    QVERIFY2(!qtLeadsBack, "QStorageInfo now keeps such names: the system's table could come from it");
}

void TestLists::nonUtf8Names()
{
    QTemporaryDir dir;
    const QString root = tempPath(dir);
    const QByteArray fileBytes("a\xF1o.jpg");
    const QByteArray folderBytes("d\xE9j\xE0");
    const QString fileName = pathFromNative(fileBytes);
    const QString folderName = pathFromNative(folderBytes);
    const QString folder = root + QLatin1Char('/') + folderName;
    const QString file = folder + QLatin1Char('/') + fileName;
    // QTemporaryDir cannot remove names that are not UTF-8: they go first.
    const auto removeOdd = qScopeGuard([&] {
        ::unlink(nativePath(file).constData());
        ::rmdir(nativePath(folder).constData());
    });
    makeFolder(folder);
    makeFile(file);
    makeFile(root + QLatin1Char('/') + QString::fromUtf8("niño.jpg"));

    FileListBox files;
    files.setPath(root + QLatin1Char('/') + folderName);
    QCOMPARE(files.count(), 1);
    files.setSelectedIndex(0);
    QCOMPARE(files.fileName(), fileName);
    QCOMPARE(nativePath(files.fileName()), fileBytes);
    QCOMPARE(nativePath(files.path()), nativePath(root) + '/' + folderBytes);
    QCOMPARE(files.model()->index(0, 0).data().toString(), QString::fromUtf8("año.jpg"));

    files.setPath(root);
    QCOMPARE(files.entry(0), QString::fromUtf8("niño.jpg"));

    DirListBox folders;
    folders.setPath(root);
    const int sub = folders.count() - 1;
    QCOMPARE(folders.entry(sub), root + QLatin1Char('/') + folderName);
    QCOMPARE(folders.item(sub)->text(), QString::fromUtf8("déjà"));
    folders.setPath(folders.entry(sub));
    QCOMPARE(nativePath(folders.path()), nativePath(root) + '/' + folderBytes);
}

// --- Volumes --------------------------------------------------------------------------

void TestLists::driveText_data()
{
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    QTest::newRow("root") << "/" << "" << "/";
    QTest::newRow("no label") << "/media/usb" << "" << "/media/usb";
    QTest::newRow("label") << "/media/usb" << "FOTOS 2024" << "/media/usb [FOTOS 2024]";
}

void TestLists::driveText()
{
    QFETCH(QString, mountPoint);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QCOMPARE(lumenaro::driveText(Volume{mountPoint, label}), text);
}

void TestLists::driveOfPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mountPoint");

    QTest::newRow("root") << "/" << "/";
    QTest::newRow("below root") << "/home/ana" << "/";
    QTest::newRow("mount itself") << "/media/usb" << "/media/usb";
    QTest::newRow("below mount") << "/media/usb/fotos/2024" << "/media/usb";
    QTest::newRow("longest wins") << "/media/usb/dentro/x" << "/media/usb/dentro";
    QTest::newRow("whole components") << "/media/usbx/fotos" << "/";
    QTest::newRow("sibling mount") << "/media/usb2/a" << "/media/usb2";
    QTest::newRow("dot dot") << "/media/usb/../usb2/a" << "/media/usb2";
    QTest::newRow("trailing slash") << "/media/usb/" << "/media/usb";
}

void TestLists::driveOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, mountPoint);
    VolumeTable table({{QStringLiteral("/media/usb"), QStringLiteral("USB")},
                       {QStringLiteral("/media/usb2"), QString()},
                       {QStringLiteral("/media/usb/dentro"), QString()}});
    QCOMPARE(volumes().first().mountPoint, QStringLiteral("/"));
    QCOMPARE(driveOf(path).mountPoint, mountPoint);
}

void TestLists::driveCurrentFolder()
{
    const Volume disco{m_root + QStringLiteral("/disco"), QStringLiteral("DISCO")};
    const Volume otro{m_root + QStringLiteral("/otro"), QString()};
    VolumeTable table({disco, otro});

    QCOMPARE(currentDrive(), disco);
    QCOMPARE(lumenaro::driveCurrentFolder(disco), m_work);
    QCOMPARE(lumenaro::driveCurrentFolder(otro), otro.mountPoint);
    QCOMPARE(lumenaro::driveCurrentFolder(volumes().first()), QStringLiteral("/"));
}

// --- The drive list -------------------------------------------------------------------

void TestLists::driveListBox()
{
    const Volume disco{m_root + QStringLiteral("/disco"), QStringLiteral("DISCO")};
    const Volume otro{m_root + QStringLiteral("/otro"), QString()};
    VolumeTable table({disco, otro});

    DriveListBox box;
    EventCounter changes(box.Change);
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.drive(), lumenaro::driveText(disco)); // the current folder's drive
    QCOMPARE(box.currentText(), displayText(lumenaro::driveText(disco)));
    QCOMPARE(box.itemText(0), QStringLiteral("/"));

    box.setDrive(lumenaro::driveText(disco)); // the same drive
    box.setDrive(m_work);                     // a path on the same drive
    QCOMPARE(changes.count, 0);

    box.setDrive(otro.mountPoint + QStringLiteral("/fotos")); // a path on another drive
    QCOMPARE(changes.count, 1);
    QCOMPARE(box.drive(), otro.mountPoint);
    QCOMPARE(box.currentIndex(), 2);

    box.setDrive(QStringLiteral("/"));
    QCOMPARE(changes.count, 2);
    QCOMPARE(box.drive(), QStringLiteral("/"));
}

void TestLists::driveListBoxUserPick()
{
    const Volume disco{m_root + QStringLiteral("/disco"), QStringLiteral("DISCO")};
    const Volume otro{m_root + QStringLiteral("/otro"), QString()};
    VolumeTable table({disco, otro});

    DriveListBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    EventCounter changes(box.Change);

    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.drive(), otro.mountPoint);
    QCOMPARE(changes.count, 1);

    QTest::keyClick(&box, Qt::Key_Down); // the last one already: no change
    QCOMPARE(changes.count, 1);

    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.drive(), lumenaro::driveText(disco));
    QCOMPARE(changes.count, 2);
}

void TestLists::driveListBoxRefreshesOnPopup()
{
    const Volume disco{m_root + QStringLiteral("/disco"), QStringLiteral("DISCO")};
    const Volume stick{m_root + QStringLiteral("/memoria"), QStringLiteral("MEMORIA")};
    VolumeTable table({disco});

    DriveListBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    EventCounter changes(box.Change);
    QCOMPARE(box.count(), 2);

    table.shared->append(stick);
    box.showPopup();
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.drive(), lumenaro::driveText(disco));
    box.hidePopup();

    // The selected drive disappears: it stays selected until another is chosen.
    table.shared->clear();
    box.refresh();
    QCOMPARE(box.drive(), lumenaro::driveText(disco));
    QCOMPARE(box.currentText(), lumenaro::driveText(disco));
    QCOMPARE(changes.count, 0);
}

// --- The folder list ------------------------------------------------------------------

void TestLists::dirListAncestorsAndSubfolders()
{
    const QString base = m_root + QStringLiteral("/arbol");
    makeFolder(base);
    for (const char *name : {"Gamma", "alfa", "Beta", ".oculta"})
        makeFolder(base + QLatin1Char('/') + QLatin1String(name));
    makeLink(QStringLiteral("alfa"), base + QStringLiteral("/enlace"));
    makeLink(QStringLiteral("no-existe"), base + QStringLiteral("/roto"));
    makeFile(base + QStringLiteral("/foto.jpg"));

    DirListBox box;
    QCOMPARE(box.path(), m_work);
    box.setPath(base);
    QCOMPARE(box.path(), base);

    // "/" first, then every folder down to the current one, then its subfolders.
    const QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList expected{QStringLiteral("/")};
    expected += parts;
    expected += QStringList{"alfa", "Beta", "enlace", "Gamma"};
    QCOMPARE(dirTexts(box), expected);

    const int current = int(parts.size());
    QCOMPARE(box.selectedItems(), QList<QListWidgetItem *>{box.item(current)}); // the current folder highlighted
    QCOMPARE(box.entry(0), QStringLiteral("/"));
    QCOMPARE(box.entry(current), base);
    QCOMPARE(box.entry(current + 2), base + QStringLiteral("/Beta"));
    for (int row = 0; row < box.count(); ++row)
        QCOMPARE(box.level(row), std::min(row, current + 1));

    // What a screen reader hears of each folder: its level, counted from 1,
    // and its place among the folders of that level.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(list);
    const int subfolders = box.count() - current - 1;
    for (int row = 0; row < box.count(); ++row) {
        const bool sub = row > current;
        const QString expected = QStringLiteral("nivel %1, %2 de %3")
                                     .arg(std::min(row, current + 1) + 1)
                                     .arg(sub ? row - current : 1)
                                     .arg(sub ? subfolders : 1);
        QAccessibleInterface *folder = list->child(row);
        QVERIFY(folder);
        const QString heard = folder->text(QAccessible::Description);
        QVERIFY2(heard == expected, qPrintable(QStringLiteral("the folder \"%1\" is announced as \"%2\", not \"%3\"")
                                                   .arg(box.item(row)->text(), heard, expected)));
    }
}

void TestLists::dirListOnMountedDrive()
{
    const QString mount = m_root + QStringLiteral("/montado");
    makeFolder(mount);
    makeFolder(mount + QStringLiteral("/viaje"));
    makeFolder(mount + QStringLiteral("/viaje/dia1"));
    VolumeTable table({{mount, QStringLiteral("VIAJE")}});

    DirListBox box;
    box.setPath(mount + QStringLiteral("/viaje/"));
    QCOMPARE(box.path(), mount + QStringLiteral("/viaje"));
    QCOMPARE(dirTexts(box), QStringList({mount, "viaje", "dia1"}));
    QCOMPARE(box.level(0), 0);
    QCOMPARE(box.level(2), 2);

    // The drive's text opens the drive's current folder: here its root.
    box.setPath(mount + QStringLiteral(" [VIAJE]"));
    QCOMPARE(box.path(), mount);
}

void TestLists::dirListEvents()
{
    const QString base = m_root + QStringLiteral("/eventos");
    makeFolder(base);
    makeFolder(base + QStringLiteral("/a"));

    DirListBox box;
    int changes = 0;
    int seenCount = -1;
    QString seenPath;
    box.Change.bind([&] {
        ++changes;
        seenPath = box.path(); // the state is already the new one
        seenCount = box.count();
    });

    box.setPath(base);
    QCOMPARE(changes, 1);
    QCOMPARE(seenPath, base);
    QCOMPARE(seenCount, box.count());

    box.setPath(base);                          // the same folder
    box.setPath(base + QStringLiteral("/"));    // written differently
    box.setPath(base + QStringLiteral("/a/..")); // and once more
    QCOMPARE(changes, 1);

    box.setPath(base + QStringLiteral("/a"));
    QCOMPARE(changes, 2);
}

void TestLists::dirListFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");

    QTest::newRow("drive not ready") << "drive" << int(Err::DeviceUnavailable);
    QTest::newRow("missing folder") << "missing" << int(Err::PathNotFound);
    QTest::newRow("a file") << "file" << int(Err::PathNotFound);
    QTest::newRow("no permission") << "closed" << int(Err::PermissionDenied);
}

void TestLists::dirListFailures()
{
    QFETCH(QString, kind);
    QFETCH(int, error);

    const QString gone = m_root + QStringLiteral("/sin-medio");
    VolumeTable table({{gone, QStringLiteral("USB")}});
    const QString closed = m_root + QStringLiteral("/cerrada2");
    const ClosedFolderRemover removeClosed{closed};
    QString target;
    if (kind == QLatin1String("drive")) {
        target = gone + QStringLiteral(" [USB]");
    } else if (kind == QLatin1String("missing")) {
        target = m_root + QStringLiteral("/no-existe");
    } else if (kind == QLatin1String("file")) {
        target = m_files + QStringLiteral("/b.jpg");
    } else {
        LUMENARO_RUN_UNPRIVILEGED_AS_ROOT();
        makeFolder(closed);
        ::chmod(nativePath(closed).constData(), 0);
        target = closed;
    }

    DirListBox box;
    box.setPath(m_files);
    EventCounter changes(box.Change);
    const QStringList before = dirTexts(box);
    QCOMPARE(errorOf([&] { box.setPath(target); }), error);
    QCOMPARE(box.path(), m_files);
    QCOMPARE(dirTexts(box), before);
    QCOMPARE(changes.count, 0);
}

void TestLists::dirListUserOpens()
{
    const QString base = m_root + QStringLiteral("/usuario");
    makeFolder(base);
    makeFolder(base + QStringLiteral("/uno"));
    makeFolder(base + QStringLiteral("/dos"));

    DirListBox box;
    box.setPath(base);
    box.resize(300, 400);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    EventCounter changes(box.Change);
    const int first = box.currentRow() + 1; // "dos"

    // A single click and the arrow keys only move the highlight.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(box.item(first)).center());
    QCOMPARE(box.currentRow(), first);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.currentRow(), first + 1);
    QCOMPARE(box.path(), base);
    QCOMPARE(changes.count, 0);

    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.path(), base + QStringLiteral("/uno"));
    QCOMPARE(changes.count, 1);

    // Back up to the parent by a double click on it.
    const QPoint parentSpot = box.visualItemRect(box.item(box.currentRow() - 1)).center();
    doubleClick(box.viewport(), parentSpot);
    QCOMPARE(box.path(), base);
    QCOMPARE(changes.count, 2);
}

// A list's current item is what screen readers hear as focused: only the
// list that has the focus keeps one; the other keeps its highlight, and finds
// its current item again when the focus comes back.
void TestLists::currentItemOnlyInTheFocusedList()
{
    const QString base = m_root + QStringLiteral("/foco");
    makeFolder(base);
    makeFolder(base + QStringLiteral("/sub"));
    makeFile(base + QStringLiteral("/a.jpg"));
    makeFile(base + QStringLiteral("/b.jpg"));

    QWidget window;
    auto *folders = new DirListBox(&window);
    auto *files = new FileListBox(&window);
    folders->setGeometry(0, 0, 200, 200);
    files->setGeometry(0, 210, 200, 200);
    folders->setPath(base);
    files->setPath(base);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The row of the folder shown, found by its path as a reader of the list would.
    const int shownRow = [&] {
        for (int row = 0; row < folders->count(); ++row)
            if (folders->entry(row) == base)
                return row;
        return -1;
    }();
    QVERIFY(shownRow >= 0);

    folders->setFocus();
    QTRY_VERIFY(folders->hasFocus());
    QCOMPARE(folders->currentRow(), shownRow);
    QVERIFY(!files->currentIndex().isValid());

    files->setFocus();
    QTRY_VERIFY(files->hasFocus());
    QTest::keyClick(files, Qt::Key_Down);
    QCOMPARE(files->selectedIndex(), 0);
    QVERIFY2(!folders->currentIndex().isValid(), "the folder list left behind still has a current item");
    QCOMPARE(folders->selectedItems(), QList<QListWidgetItem *>{folders->item(shownRow)});

    folders->setFocus();
    QTRY_VERIFY(folders->hasFocus());
    QCOMPARE(folders->currentRow(), shownRow);
    QVERIFY2(!files->currentIndex().isValid(), "the file list left behind still has a current item");
    QCOMPARE(files->selectedIndex(), 0);
    files->setFocus();
    QTRY_VERIFY(files->hasFocus());
    QCOMPARE(files->currentIndex().row(), 0);
}

void TestLists::dirListUserFailureReported()
{
    const QString base = m_root + QStringLiteral("/borrada");
    makeFolder(base);
    makeFolder(base + QStringLiteral("/hija"));

    DirListBox box;
    box.setPath(base);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    EventCounter changes(box.Change);
    QVERIFY(::rmdir(nativePath(base + QStringLiteral("/hija")).constData()) == 0);

    const QStringList before = dirTexts(box);
    const int row = box.currentRow() + 1;
    doubleClick(box.viewport(), box.visualItemRect(box.item(row)).center());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(QString::number(Err::PathNotFound)), qPrintable(m_messages.first()));
    QCOMPARE(box.path(), base);
    QCOMPARE(dirTexts(box), before);
    QCOMPARE(changes.count, 0);
}

QTEST_MAIN(TestLists)
#include "tst_lists.moc"
