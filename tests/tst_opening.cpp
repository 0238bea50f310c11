// SPDX-License-Identifier: GPL-3.0-or-later
// A picture named on the command line, as the desktop's "Open with" gives
// it: how the command line is split between Qt and the program, and the
// browser the start then opens on the picture.
#include "support/browsersandbox.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "app/commandline.h"
#include "app/form2.h"
#include "app/program.h"
#include "browser/frmdrag.h"
#include "platform/controls/controls.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/runtime/windowtitle.h"
#include "platform/system/filenames.h"
#include "platform/system/folderpaths.h"
#include "platform/system/programarguments.h"

#include <QApplication>
#include <QStyle>
#include <QTest>

#include <cstdio>
#include <iterator>
#include <vector>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// The command line this test's application is made from, as the program
// makes its own (program.cpp): Qt's options around a picture, and what
// follows "--", which Qt never sees.
const char *const madeFrom[] = {"lumenaro", "-style", "fusion", "-platform", "offscreen",
                                "foto.jpg", "-x", "--", "-h", nullptr};
constexpr int madeFromCount = int(std::size(madeFrom)) - 1;
std::vector<int> leftByQtAtStart;

std::vector<const char *> argumentsOf(const QStringList &words)
{
    static std::vector<QByteArray> texts;
    texts.clear();
    for (const QString &word : words)
        texts.push_back(word.toUtf8());
    std::vector<const char *> values{"lumenaro"};
    for (const QByteArray &text : texts)
        values.push_back(text.constData());
    values.push_back(nullptr);
    return values;
}

} // namespace

class TestOpening : public QObject
{
    Q_OBJECT

    // Each test's folders and runtime; the runtime goes first.
    struct Scene
    {
        Sandbox box;
        RuntimeFixture rt;
    };
    std::unique_ptr<Scene> scene;
    Sandbox *box = nullptr;
    RuntimeFixture *rt = nullptr;

private Q_SLOTS:
    void initTestCase() { applyProjectRecord(); }

    void init()
    {
        scene = std::make_unique<Scene>();
        box = &scene->box;
        rt = &scene->rt;
    }

    void cleanup() { scene.reset(); }

    // Qt takes its own options with their values; of what it leaves, the
    // first argument that is not an option is the picture, and after "--"
    // the next argument is, whatever it starts with.
    void qtLeavesThePictureToTheProgram()
    {
        QCOMPARE(endOfOptions(madeFromCount, madeFrom), 7);
        QCOMPARE(leftByQtAtStart, (std::vector<int>{5, 6}));
        QCOMPARE(pictureArgument(madeFromCount, madeFrom, leftByQtAtStart), 8);
        QCOMPARE(pictureArgument(7, madeFrom, leftByQtAtStart), 5);
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    }

    void commandLineSplit_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<int>>("left"); // places Qt would leave, before "--"
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("picture");
        QTest::addColumn<bool>("answered");

        QTest::newRow("nothing") << QStringList{} << QList<int>{} << 1 << 0 << false;
        QTest::newRow("a picture") << QStringList{"foto.jpg"} << QList<int>{1} << 2 << 1 << false;
        QTest::newRow("the first of two") << QStringList{"a.jpg", "b.jpg"} << QList<int>{1, 2} << 3 << 1 << false;
        QTest::newRow("unknown options skipped") << QStringList{"-x", "--y", "a.jpg"} << QList<int>{1, 2, 3} << 4 << 3
                                                 << false;
        QTest::newRow("what Qt took is no picture") << QStringList{"-style", "fusion", "a.jpg"} << QList<int>{3} << 4
                                                    << 3 << false;
        QTest::newRow("a name after --") << QStringList{"--", "-foto.jpg"} << QList<int>{} << 1 << 2 << false;
        QTest::newRow("-h after -- is a name") << QStringList{"--", "-h"} << QList<int>{} << 1 << 2 << false;
        QTest::newRow("after -- before the rest") << QStringList{"a.jpg", "--", "b.jpg"} << QList<int>{1} << 2 << 3
                                                  << false;
        QTest::newRow("-- alone") << QStringList{"--"} << QList<int>{} << 1 << 0 << false;
        QTest::newRow("-h") << QStringList{"-h"} << QList<int>{1} << 2 << 0 << true;
        QTest::newRow("-h after a picture") << QStringList{"a.jpg", "-h"} << QList<int>{1, 2} << 3 << 1 << true;
        QTest::newRow("--help before --") << QStringList{"--help", "--", "a.jpg"} << QList<int>{1} << 2 << 3
                                          << true;
    }
    void commandLineSplit()
    {
        QFETCH(QStringList, words);
        QFETCH(QList<int>, left);
        QFETCH(int, end);
        QFETCH(int, picture);
        QFETCH(bool, answered);
        const std::vector<const char *> argv = argumentsOf(words);
        const int argc = int(argv.size()) - 1;
        QCOMPARE(endOfOptions(argc, argv.data()), end);
        QCOMPARE(pictureArgument(argc, argv.data(), std::vector<int>(left.begin(), left.end())), picture);
        std::FILE *sink = std::tmpfile();
        QVERIFY(sink);
        QCOMPARE(answerCommandLine(argc, argv.data(), sink).has_value(), answered);
        std::fclose(sink);
    }

    // Bytes that are no UTF-8 come through as the same name (filenames.h).
    void anArgumentIsTakenAsBytes()
    {
        const char *const argv[] = {"lumenaro", "a\xF1o.jpg", "/tmp/\xFF/x", nullptr};
        QCOMPARE(programArgumentPath(1, argv), fromNative(native::StringView("a\xF1o.jpg")));
        QCOMPARE(nativePath(programArgumentPath(2, argv)), QByteArray("/tmp/\xFF/x"));
    }

    void pathsTakenApart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder"); // under the current folder unless absolute
        QTest::addColumn<QString>("name");
        QTest::newRow("bare name") << "foto.jpg" << "" << "foto.jpg";
        QTest::newRow("relative") << "sub/foto.jpg" << "sub" << "foto.jpg";
        QTest::newRow("dot dot") << "sub/../x/foto.jpg" << "x" << "foto.jpg";
        QTest::newRow("absolute") << "/a/b/foto.jpg" << "/a/b" << "foto.jpg";
        QTest::newRow("in the root") << "/foto.jpg" << "/" << "foto.jpg";
        QTest::newRow("doubled separators") << "/a//b///foto.jpg" << "/a/b" << "foto.jpg";
        QTest::newRow("a folder") << "/a/b/" << "/a/b" << "";
        QTest::newRow("dot") << "sub/." << "sub" << "";
        QTest::newRow("dot dot at the end") << "/a/b/.." << "/a" << "";
        QTest::newRow("a name starting with -") << "-foto.jpg" << "" << "-foto.jpg";
    }
    void pathsTakenApart()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const FolderAndName apart = splitFilePath(path);
        const QString expected = folder.startsWith(QLatin1Char('/'))
                                     ? folder
                                     : (folder.isEmpty() ? box->pics : box->pics + QLatin1Char('/') + folder);
        QCOMPARE(apart.folder, expected);
        QCOMPARE(apart.name, name);
    }

    // The browser opens on the picture as if "Inicial Secion" had been
    // pressed and its name clicked: its drive, its folder, the file list's
    // selection, the preview and the messages a click brings.
    void opensThePicture_data()
    {
        QTest::addColumn<QString>("argument"); // relative to the sandbox's root when it starts with "@"
        QTest::addColumn<QString>("folder");   // relative to the root
        QTest::addColumn<QString>("selected"); // empty: nothing selected
        QTest::addColumn<bool>("previewed");
        QTest::addColumn<QString>("message"); // the title of the one box, or empty for none

        QTest::newRow("in the current folder") << "foto.jpg" << "pics" << "foto.jpg" << true << "";
        QTest::newRow("a BMP by an absolute path") << "@pics/dibujo.Bmp" << "pics" << "dibujo.Bmp" << true << "";
        QTest::newRow("a GIF by a roundabout path") << "sub/../anim.gif" << "pics" << "anim.gif" << true << "";
        QTest::newRow("on another drive") << "@usb/stick.jpg" << "usb" << "stick.jpg" << false << "";
        QTest::newRow("not a picture") << "notas.txt" << "pics" << "notas.txt" << false
                                       << "Error de Carga de Imagen";
        QTest::newRow("damaged") << "rota.jpg" << "pics" << "rota.jpg" << false << "Error de Carga de Archivo";
        QTest::newRow("missing") << "nada.jpg" << "pics" << "" << false << "";
        QTest::newRow("in a missing folder") << "nada/foto.jpg" << "pics" << "" << false << "";
        QTest::newRow("a folder") << "@usb/fotos/" << "usb/fotos" << "" << false << "";
        QTest::newRow("on a drive with no disc") << "@cd/foto.jpg" << "pics" << "" << false << "Error de Unidad";
        QTest::newRow("a name starting with -") << "-foto.jpg" << "pics" << "-foto.jpg" << true << "";
        QTest::newRow("a name that is not UTF-8") << "a\\xF1o.jpg" << "pics" << "a\\xF1o.jpg" << true << "";
    }
    void opensThePicture()
    {
        QFETCH(QString, argument);
        QFETCH(QString, folder);
        QFETCH(QString, selected);
        QFETCH(bool, previewed);
        QFETCH(QString, message);
        QVERIFY(writeJpeg(box->pics + QStringLiteral("/-foto.jpg"), box->picture));
        QVERIFY(writeNativeFile(box->pics + QStringLiteral("/rota.jpg"), damagedJpeg(box->picture)));
        // "a\xF1o.jpg": a Latin-1 name, its byte 0xF1 no UTF-8.
        const QString latin1Name = fromNative(native::StringView("a\xF1o.jpg"));
        QVERIFY(writeJpeg(box->pics + QLatin1Char('/') + latin1Name, box->picture));
        argument.replace(QStringLiteral("a\\xF1o.jpg"), latin1Name);
        selected.replace(QStringLiteral("a\\xF1o.jpg"), latin1Name);
        if (argument.startsWith(QLatin1Char('@')))
            argument = box->root + QLatin1Char('/') + argument.mid(1);
        rt->answer({Answer::Cancel});

        startProgram(argument);
        QVERIFY2(picturesArrived(), "the picture given never came");

        QVERIFY2(!windowInstance<Form2>().isLoaded(), "the main menu stayed in place of the browser");
        frmDrag &b = browser();
        QVERIFY2(b.isVisible(), "the browser did not open");
        const QString expectedFolder = box->root + QLatin1Char('/') + folder;
        QCOMPARE(b.Dir1->path(), expectedFolder);
        QCOMPARE(b.File1->path(), expectedFolder);
        QCOMPARE(b.Drive1->drive(), folder.startsWith(QLatin1String("usb")) ? box->usbText() : QStringLiteral("/"));
        QCOMPARE(b.File1->fileName(), selected);
        QCOMPARE(b.rutaImagen, selected.isEmpty() ? QString() : expectedFolder + QLatin1Char('/') + selected);
        QCOMPARE(!b.Image1->pictureSize().isEmpty(), previewed);
        if (previewed)
            QCOMPARE(b.Image1->pictureSize(), box->picture.size());
        QStringList titles;
        for (const MessageRequest &m : rt->messages())
            titles << m.title;
        QCOMPARE(titles, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(exists(box->pics + QStringLiteral("/rota.jpg"))); // Cancel deletes nothing

        // "Cerra" goes back to the main menu, as always.
        b.cmdCerrar->click();
        QVERIFY(!b.isLoaded());
        QVERIFY2(windowInstance<Form2>().isVisible(), "\"Cerra\" did not bring the main menu back");
        QVERIFY2(!rt->registry().hasEnded(), "the program ended on the way back to the menu");
    }

    // Without a picture the start is the usual one: the main menu alone.
    void noPictureNoBrowser()
    {
        startProgram();
        QVERIFY(windowInstance<Form2>().isVisible());
        QVERIFY(!browser().isLoaded());
        QVERIFY(rt->messages().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // The application is made as the program makes its own, from a command
    // line of its own; the test's own arguments go to QtTest.
    ApplicationArguments arguments(endOfOptions(madeFromCount, madeFrom), const_cast<char **>(madeFrom));
    QApplication app(arguments.count(), arguments.values());
    leftByQtAtStart = arguments.leftByQt();
    TestOpening test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_opening.moc"
