// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime's services: message boxes, text operations, file names and
// deleting the file shown.
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "platform/system/filenames.h"
#include "platform/system/files.h"
#include "platform/runtime/events.h"
#include "platform/runtime/look.h"
#include "platform/runtime/messagebox.h"
#include "platform/runtime/registry.h"
#include "platform/errors/runtimeerror.h"
#include "platform/runtime/text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumenaro;
using lumenaro::test::errorOf;
using lumenaro::test::pathFromNative;

namespace {

// Answers the next real message box once it is on the screen.
void whenMessageBoxShows(std::function<void(QMessageBox *)> act)
{
    // Each message box runs its own event loop, so a timer polling every 5 ms is the way to reach
    // the box while messageBox has not returned; the timer is created on the heap and frees itself
    // once it has acted.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Until a visible modal message box is up, the tick does nothing and the timer keeps
        // polling.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The timer is stopped before the action runs, because the action can start nested event
        // loops (a second box, raised events) in which a running timer would fire again and repeat
        // the action.
        timer->stop();
        // deleteLater, not delete, because this code runs inside the timer's own timeout slot.
        timer->deleteLater();
        act(box);
    });
    timer->start();
}

// The labels come in the order box->buttons() gives them, and the tests compare that order against
// their expected lists.
QStringList buttonTexts(QMessageBox *box)
{
    QStringList texts;
    for (QAbstractButton *b : box->buttons())
        texts << b->text();
    return texts;
}

// A window with nothing in it, to keep the program from ending.
class PlainWindow : public Window
{
protected:
    FormWidget *build() override { return newForm(Qt::Window, QSize(120, 60)); }
};

// lstat looks at the name itself and does not follow a link, so a dangling or removed link counts
// as its own entry, apart from its target.
bool exists(const QByteArray &native)
{
    struct stat st;
    return ::lstat(native.constData(), &st) == 0;
}

} // namespace

class TestRuntime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a flags value, the button labels and icon expected, the key pressed and the
    // number messageBox must return; with a single button, Escape still returns that button's
    // answer (64 Esc gives 1).
    void messageBoxButtonsAndAnswers_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        const QStringList okCancel = {"Aceptar", "Cancelar"};
        QTest::newRow("17 Enter") << 17 << okCancel << int(QMessageBox::Critical) << int(Qt::Key_Return) << 1;
        QTest::newRow("17 Esc") << 17 << okCancel << int(QMessageBox::Critical) << int(Qt::Key_Escape) << 2;
        QTest::newRow("48 Enter") << 48 << QStringList{"Aceptar"} << int(QMessageBox::Warning) << int(Qt::Key_Return) << 1;
        QTest::newRow("64 Esc") << 64 << QStringList{"Aceptar"} << int(QMessageBox::Information) << int(Qt::Key_Escape) << 1;
        QTest::newRow("65 Enter") << 65 << okCancel << int(QMessageBox::Information) << int(Qt::Key_Return) << 1;
        QTest::newRow("65 Esc") << 65 << okCancel << int(QMessageBox::Information) << int(Qt::Key_Escape) << 2;
        QTest::newRow("68 Enter") << 68 << QStringList{"&Sí", "&No"} << int(QMessageBox::Information) << int(Qt::Key_Return) << 6;
        // Yes/No with an exclamation and No as the default: Enter says No.
        QTest::newRow("308 Enter") << 308 << QStringList{"&Sí", "&No"} << int(QMessageBox::Warning) << int(Qt::Key_Return) << 7;
        // S is the mnemonic of "&Sí", so it picks Yes (6) even though No is the default.
        QTest::newRow("308 S") << 308 << QStringList{"&Sí", "&No"} << int(QMessageBox::Warning) << int(Qt::Key_S) << 6;
    }
    void messageBoxButtonsAndAnswers()
    {
        QFETCH(int, flags);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(int, key);
        QFETCH(int, answer);
        QString seenTitle, seenText;
        QStringList seenButtons;
        int seenIcon = -1;
        // The action runs inside messageBox's own loop, before messageBox returns, so these locals
        // are filled by the time the QCOMPAREs below read them.
        whenMessageBoxShows([&](QMessageBox *box) {
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenButtons = buttonTexts(box);
            seenIcon = box->icon();
            // The first button is the default, or the second with flag 256.
            QAbstractButton *const marked = box->buttons().value((flags & 256) ? 1 : 0);
            QVERIFY2(box->defaultButton() == marked, "the default button is not the one the flags name");
            QVERIFY2(box->focusWidget() == marked, "the default button does not have the focus");
            // The key press answers the box and ends its loop, which lets the messageBox call
            // below return.
            QTest::keyClick(box, Qt::Key(key));
        });
        // charFromCode(10) supplies the line break, and no title is passed, so the box must show
        // "uno\ndos" under the default title.
        QCOMPARE(messageBox(QStringLiteral("uno") + charFromCode(10) + QStringLiteral("dos"), flags), answer);
        QCOMPARE(seenTitle, QStringLiteral("Lumenaro2.0"));
        QCOMPARE(seenText, QStringLiteral("uno\ndos"));
        QCOMPARE(seenButtons, buttons);
        QCOMPARE(seenIcon, icon);
    }

    // With flags 68 the box cannot be dismissed by Escape or by closing it; only a button ends it,
    // here No, which returns 7.
    void yesNoIgnoresEscAndTheCloseBox()
    {
        bool closeBox = true;
        whenMessageBoxShows([&](QMessageBox *box) {
            // The close-box flag is read before any key is pressed, so it shows how the box was
            // built.
            closeBox = box->windowFlags() & Qt::WindowCloseButtonHint;
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            QVERIFY(box->isVisible()); // still waiting for an answer
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("&No"))
                    b->click();
        });
        QCOMPARE(messageBox(QStringLiteral("¿Seguro?"), 68, QStringLiteral("Eliminar Archivo")), 7);
        QVERIFY(!closeBox);
    }

    void ownTitleIsShown()
    {
        QString seen;
        whenMessageBoxShows([&](QMessageBox *box) {
            seen = box->windowTitle();
            box->buttons().first()->click();
        });
        messageBox(QStringLiteral("x"), 64, QStringLiteral("Error de Unidad"));
        QCOMPARE(seen, QStringLiteral("Error de Unidad"));
    }

    // A message box runs an event loop of its own inside the handler that
    // shows it. A handler run from that loop meets the dispatch boundary as
    // any other: its failure is reported in a box of its own and the handler
    // that showed the first box goes on. A handler there that unloads the
    // last window ends the program only once the first handler returned.
    void handlersRunInsideAMessageBox()
    {
        // The registry starts with one plain window, which gives the nested handler a last window
        // to unload.
        WindowRegistry registry;
        registry.start([] { showWindow<PlainWindow>(); });

        QStringList reported;
        bool endedInsideTheBox = true;
        // A second watcher goes in before the failing event is raised, because the report box
        // blocks inside raiseEvent and needs its own answer.
        whenMessageBoxShows([&](QMessageBox *first) {
            whenMessageBoxShows([&](QMessageBox *report) {
                reported << report->text();
                report->buttons().first()->click();
            });
            // This event runs inside the first box's loop; its failure must turn into a report box
            // and must not escape into the handler that showed the first box.
            raiseEvent([] { raiseError(Err::FileNotFound); });
            raiseEvent([] { unloadWindow<PlainWindow>(); });
            // This is read right after the last window is unloaded, while the outer handler is
            // still blocked in messageBox.
            endedInsideTheBox = registry.hasEnded();
            first->buttons().first()->click();
        });
        bool wentOn = false;
        // This is the outermost handler: messageBox blocks here until the first box is clicked,
        // and wentOn becomes true only if the handler carries on after the nested failure.
        raiseEvent([&wentOn] {
            messageBox(QStringLiteral("uno"));
            wentOn = true;
        });
        QCOMPARE(reported, QStringList{test::boundaryText(Err::FileNotFound)});
        QVERIFY(wentOn);
        QVERIFY2(!endedInsideTheBox, "the program ended inside the handler that showed the box");
        QVERIFY2(registry.hasEnded(), "the program did not end once the handler returned");

        // The boundary is whole again: a failure later is reported, not thrown.
        whenMessageBoxShows([&](QMessageBox *report) {
            reported << report->text();
            report->buttons().first()->click();
        });
        // errorOf returning 0 means nothing escaped raiseEvent; the failure went to the report box
        // instead.
        QCOMPARE(errorOf([] { raiseEvent([] { raiseError(Err::PathNotFound); }); }), 0);
        // The first report came from the nested handler, and this one from the event just raised.
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported.last(), test::boundaryText(Err::PathNotFound));
    }

    void textOperations_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("right3");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("plain") << "foto.jpg" << "jpg" << "foto.jpg";
        QTest::newRow("short") << "ab" << "ab" << "ab";
        QTest::newRow("empty") << "" << "" << "";
        // trimSpaces removes only spaces from both ends; the next row shows that tabs are kept.
        QTest::newRow("blanks") << "  a b  " << "b  " << "a b";
        QTest::newRow("tabs stay") << "\tjpg\t" << "pg\t" << "\tjpg\t";
    }
    void textOperations()
    {
        QFETCH(QString, input);
        QFETCH(QString, right3);
        QFETCH(QString, trimmed);
        QCOMPARE(rightChars(input, 3), right3);
        QCOMPARE(trimSpaces(input), trimmed);
        QCOMPARE(textLength(input), input.size());
    }

    void moreText()
    {
        // midFrom counts from 1: "/home/ana" has 9 characters, so position 9 gives the last one,
        // "a".
        QCOMPARE(midFrom(QStringLiteral("/home/ana"), 9), QStringLiteral("a"));
        QCOMPARE(midFrom(QStringLiteral("/"), 1), QStringLiteral("/"));
        QCOMPARE(upperCase(QStringLiteral("Jpg")), QStringLiteral("JPG"));
        // sameText tells case apart, so "jpg" and "JPG" differ.
        QVERIFY(!sameText(QStringLiteral("jpg"), QStringLiteral("JPG")));
        QCOMPARE(charFromCode(10), QStringLiteral("\n"));
    }

    void twipsToPixels()
    {
        // The rows fit dividing by 15 and rounding to the nearest pixel: 5715/15 = 381, 372/15 =
        // 24.8 → 25, 24/15 = 1.6 → 2, 2892/15 = 192.8 → 193.
        QCOMPARE(twips(5715), 381);
        QCOMPARE(twips(372), 25);
        QCOMPARE(twips(375), 25);
        QCOMPARE(twips(24), 2);
        QCOMPARE(twips(2892), 193);
        // Each of the four values is converted the same way: 2400/15 = 160, 240/15 = 16, 6975/15 =
        // 465, 6405/15 = 427.
        QCOMPARE(twipsRect(2400, 240, 6975, 6405), QRect(160, 16, 465, 427));
    }

    // Valid UTF-8 is shown decoded, while each byte outside valid UTF-8 is shown as the character
    // of its byte value (0xF1 → ñ, 0x80 → U+0080).
    void nativeNamesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("foto.jpg") << "foto.jpg";
        QTest::newRow("utf-8") << QByteArray("año.jpg") << "año.jpg";
        QTest::newRow("latin-1") << QByteArray("a\xF1o.jpg") << "año.jpg";
        QTest::newRow("lone continuation") << QByteArray("\x80x") << "\u0080x";
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << "\u00C0\u00AF";
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80.gif") << "\U0001F600.gif";
        QTest::newRow("cut sequence") << QByteArray("\xE2\x82") << "\u00E2\u0082";
    }
    void nativeNamesRoundTrip()
    {
        QFETCH(QByteArray, native);
        QFETCH(QString, shown);
        // The stored path must give back the exact native bytes even where two names look alike:
        // "a\xF1o.jpg" and UTF-8 "año.jpg" both show "año.jpg".
        const QString path = pathFromNative(native);
        QCOMPARE(nativePath(path), native);
        QCOMPARE(displayText(path), shown);
    }

    // Deleting the file shown for good, as the browser does: what it says
    // when it cannot, and what it removes when it can.
    void deleteShownFileErrors()
    {
        QTemporaryDir dir;
        // encodeName gives the temporary folder's native bytes, the base from which the native
        // names below are built.
        const QByteArray base = QFile::encodeName(dir.path());
        const QString folder = pathFromNative(base);
        // Opening for writing creates an empty foto.jpg; the temporary QFile closes it at the end
        // of the statement.
        QVERIFY(QFile(folder + QStringLiteral("/foto.jpg")).open(QIODevice::WriteOnly));

        // Each attempt uses a fresh ShownFile that holds the very path it deletes, and returns the
        // error number that escaped, or 0.
        const auto deleteFile = [](const QString &path) {
            ShownFile shown;
            shown.hold(path);
            return errorOf([&] { shown.deleteForGood(path); });
        };
        const struct
        {
            const char *what;
            QString path;
            int expected;
        } rows[] = {
            {"a missing file", folder + QStringLiteral("/falta.jpg"), 53},
            {"a file in a missing folder", folder + QStringLiteral("/no-existe/a.jpg"), 53},
            {"below a file", folder + QStringLiteral("/foto.jpg/a.jpg"), 76},
            {"the empty path", QString(), 75},
            {"a bare name", QStringLiteral("foto.jpg"), 75},
            {"a folder", folder, 75},
        };
        // On failure, the message names the row, the number got and the number expected.
        for (const auto &row : rows) {
            const int got = deleteFile(row.path);
            QVERIFY2(got == row.expected,
                     qPrintable(QStringLiteral("%1: %2, not %3").arg(QString::fromLatin1(row.what)).arg(got).arg(row.expected)));
        }
        // None of the failed deletions may remove the folder or foto.jpg.
        QVERIFY(QDir(folder).exists());
        QVERIFY(exists(base + "/foto.jpg"));

        // A link goes, its target stays.
        const QByteArray target = base + "/destino.jpg", link = base + "/enlace.jpg";
        QVERIFY(QFile(QString::fromLocal8Bit(target)).open(QIODevice::WriteOnly));
        // The link stores the target's absolute native path.
        QCOMPARE(::symlink(target.constData(), link.constData()), 0);
        // Deleting the link must remove only the link; exists(target) below checks that the target
        // survived.
        QCOMPARE(deleteFile(pathFromNative(link)), 0);
        QVERIFY(!exists(link));
        QVERIFY(exists(target));

        // A name that is not UTF-8.
        const QByteArray latin = base + "/a\xF1o.jpg";
        // The file is written through its native bytes, which keep the name that is not UTF-8.
        QVERIFY(test::writeNativeFile(pathFromNative(latin), QByteArray()));
        QCOMPARE(deleteFile(pathFromNative(latin)), 0);
        QVERIFY(!exists(latin));
        QVERIFY(exists(target));

        // Once deleted, gone: a second deletion of the same held file says so.
        ShownFile shown;
        const QString path = folder + QStringLiteral("/foto.jpg");
        shown.hold(path);
        // The first deletion succeeds; the second on the same held ShownFile gives 53, the number
        // a missing file gets above.
        QCOMPARE(errorOf([&] { shown.deleteForGood(path); }), 0);
        QCOMPARE(errorOf([&] { shown.deleteForGood(path); }), 53);
    }

    void errorDescriptions()
    {
        // Each number here must have a non-empty description.
        for (int n : {7, 53, 68, 70, 75, 76, 481, 50003})
            QVERIFY(!errorDescription(n).isEmpty());
        // A RuntimeError reports back the number it was built with.
        QCOMPARE(RuntimeError(53).errorNumber(), 53);
    }
};

// QTEST_MAIN creates a QApplication, which the message boxes and activeModalWidget need.
QTEST_MAIN(TestRuntime)
#include "tst_runtime.moc"
