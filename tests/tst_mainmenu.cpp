// SPDX-License-Identifier: GPL-3.0-or-later
// The start, the main menu and the about window.
#include "support/runtimefixture.h"
#include "support/standinopener.h"

#include "app/form2.h"
#include "app/form3.h"
#include "app/form4.h"
#include "app/program.h"
#include "app/projectrecord.h"
#include "browser/frmdrag.h"
#include "platform/runtime/assets.h"
#include "platform/controls/controls.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/look.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// Compares two cursors by shape, hot spot and the pixel data of their pixmaps, so two pointers
// built separately from equal images still match.
bool sameCursor(const QCursor &a, const QCursor &b)
{
    return a.shape() == b.shape() && a.hotSpot() == b.hotSpot()
           && a.pixmap().toImage() == b.pixmap().toImage();
}

// Averages each colour channel over every pixel of r, with both bounds inclusive. For example, a
// 20×20 rectangle adds up 400 pixels and divides each channel total by 400, dropping the
// remainder.
QColor averageOf(const QImage &image, const QRect &r)
{
    // The totals are 64-bit so that summing many pixels of up to 255 each cannot overflow.
    qint64 red = 0, green = 0, blue = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
            ++n;
        }
    return QColor(int(red / n), int(green / n), int(blue / n));
}

// Whether this process has reaped the child: Qt emits its end in the same
// pass that collects it, so its end has been reported by then.
bool reaped(qint64 pid)
{
    // A pid of zero or less means no process was recorded and never counts as reaped. Otherwise
    // the child counts as reaped once its /proc entry has disappeared.
    return pid > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The windows shown while it is installed, by the name a screen reader
// reads for each (its caption, or its accessible name without one).
class ShownWindows : public QObject
{
public:
    // Watches every event of the application from construction on. Qt removes an event filter by
    // itself when the filter object is destroyed, so the recording ends with the local object.
    ShownWindows() { qApp->installEventFilter(this); }
    // Holds names in the order the windows were shown, with duplicates kept, so a test can check
    // both which windows appeared and in what sequence.
    QStringList names;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only Show events of top-level widgets are recorded; child widgets becoming visible
        // inside a window are ignored.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                names << (widget->windowTitle().isEmpty() ? widget->accessibleName() : widget->windowTitle());
        }
        // Returns false so the Show event still reaches its window unchanged.
        return false;
    }
};

// The startup window as defined, without its load handler.
class StartupWindowAsDefined : public Form3
{
protected:
    // The empty override keeps the inherited load handler from running. The window's own caption,
    // flags, size and picture can then be checked while it stays open.
    void Form_Load() override {}
};

} // namespace

// Each slot except initTestCase first builds its own RuntimeFixture, then reads recorded messages,
// process launches and the window registry through it.
class TestMainMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        applyProjectRecord();
    }

    void startLeavesOnlyTheMainMenu()
    {
        // The fixture is created before the event filter and before startProgram, so the windows
        // shown during start are counted under it.
        RuntimeFixture rt;
        ShownWindows shown;
        startProgram();
        // The startup window shows for an instant, after the main menu.
        QCOMPARE(shown.names, QStringList({QStringLiteral("Menu Principal"), QStringLiteral("Inicio de Lumenaro")}));
        // The startup window is unloaded, not merely hidden, which leaves the main menu as the
        // single loaded window.
        QVERIFY(!windowInstance<Form3>().isLoaded());
        QVERIFY(windowInstance<Form2>().isVisible());
        QCOMPARE(rt.registry().loadedWindowCount(), 1);
        QVERIFY(!rt.registry().hasEnded());
        // Offscreen or unfocused platforms may have no active window at all; either that or the
        // main menu passes, but no other window may be active.
        QCOMPARE(QApplication::activeWindow() == nullptr || QApplication::activeWindow() == windowInstance<Form2>().form(), true);
    }

    void startupWindowDefinition()
    {
        RuntimeFixture rt;
        // Uses the subclass so that showing it skips Form_Load.
        StartupWindowAsDefined &w = windowInstance<StartupWindowAsDefined>();
        showWindow(w);
        FormWidget *form = w.form();
        QVERIFY(form->windowTitle().isEmpty());
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        // Equal minimum and maximum sizes mean the 381×97 window cannot be resized.
        QCOMPARE(form->size(), QSize(381, 97));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);

        // Shown only for an instant, it is out of reach of the real-program
        // accessibility test: screen readers read it as a window with a
        // name of its own, though it has no caption.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(form);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Inicio de Lumenaro"));

        // The startup picture covers the whole client area from its top-left corner.
        const QImage startup = startupPicture();
        // The picture is 384×101, larger than the 381×97 client area, so only its top-left part is
        // visible. The point (380, 96) is the last pixel of the client area.
        QCOMPARE(startup.size(), QSize(384, 101));
        // Both the grab and the picture are converted to RGB32, so pixel values compare regardless
        // of the formats they were stored in.
        const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const QPoint p : {QPoint(0, 0), QPoint(380, 96), QPoint(190, 50), QPoint(5, 90)})
            QCOMPARE(shot.pixel(p), startup.convertToFormat(QImage::Format_RGB32).pixel(p));
    }

    void mainMenuDefinition()
    {
        RuntimeFixture rt;
        Form2 &m = windowInstance<Form2>();
        showWindow(m);
        FormWidget *form = m.form();
        QCOMPARE(form->windowTitle(), QStringLiteral("Menu Principal"));
        QCOMPARE(form->size(), QSize(289, 97));
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(form->palette().color(QPalette::Window), buttonFaceColour());
        QVERIFY(!form->windowIcon().isNull());

        // Each row pairs a button with the caption, geometry, tooltip and pointer it must have.
        struct Expect { CommandButton *button; QString caption; QRect geometry; QString tip; QCursor pointer; };
        // The buttons form two columns at x = 16 and x = 160 and two rows at y = 16 and y = 64,
        // each 113×25. Three use the hand pointer and the help button uses the help pointer.
        const QList<Expect> expected = {
            {m.cmdInicio, QStringLiteral("Inicial Secion"), QRect(16, 16, 113, 25), QStringLiteral("Inicia el Programa"), handPointer()},
            {m.cmdSalir, QStringLiteral("Salir de Lumenaro"), QRect(16, 64, 113, 25), QStringLiteral("Sale del Programa"), handPointer()},
            {m.cmdAyuda, QStringLiteral("Acerca de..."), QRect(160, 16, 113, 25), QStringLiteral("Muestra Informacion del Fabricante"), handPointer()},
            {m.cmdHelp, QStringLiteral("Muestra Ayuda"), QRect(160, 64, 113, 25), QStringLiteral("Muestra la ayuda del sistema"), helpPointer()},
        };
        for (const Expect &e : expected) {
            QCOMPARE(e.button->text(), e.caption);
            QCOMPARE(e.button->geometry(), e.geometry);
            QCOMPARE(e.button->toolTip(), e.tip);
            // A shape comparison alone would not tell two custom pointers apart, hence sameCursor.
            QVERIFY(sameCursor(e.button->cursor(), e.pointer));
            // Neither default nor auto-default may be set on any of the four buttons.
            QVERIFY(!e.button->isDefault());
            QVERIFY(!e.button->autoDefault());
            QCOMPARE(e.button->font().family(), defaultFont().family());
            QCOMPARE(e.button->font().pointSizeF(), 8.0);
        }
        // Image1 spans the whole 289×97 form, under the buttons.
        QCOMPARE(m.Image1->geometry(), QRect(0, 0, 289, 97));
        QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);

        // Focus starts on "Inicial Secion"; Tab goes down the left column, then the right one.
        QCOMPARE(form->focusWidget(), m.cmdInicio);
        // With three links checked, the Tab order runs Inicio, Salir, Ayuda, Help: down the left
        // column, then down the right one.
        QCOMPARE(m.cmdInicio->nextInFocusChain(), m.cmdSalir);
        QCOMPARE(m.cmdSalir->nextInFocusChain(), m.cmdAyuda);
        QCOMPARE(m.cmdAyuda->nextInFocusChain(), m.cmdHelp);
    }

    void raisedPanelAndResize()
    {
        RuntimeFixture rt;
        Form2 &m = windowInstance<Form2>();
        showWindow(m);
        FormWidget *form = m.form();
        QImage shot = form->grab().toImage();
        // Light along the top and left, dark along the bottom and right.
        const QColor face = buttonFaceColour();
        // The samples sit on the outermost rows and columns: row 0 and column 0 must be lighter
        // than the face colour, while row 96 and column 288, the last of a 289×97 form, must be
        // darker.
        QVERIFY(shot.pixelColor(40, 0).lightness() > face.lightness());
        QVERIFY(shot.pixelColor(0, 40).lightness() > face.lightness());
        QVERIFY(shot.pixelColor(40, 96).lightness() < face.lightness());
        QVERIFY(shot.pixelColor(288, 40).lightness() < face.lightness());
        // The centre (140, 50) shows the plain face colour.
        QCOMPARE(shot.pixelColor(140, 50), face);

        // Larger: nothing moves, the rest shows the plain background.
        form->resize(400, 200);
        QCOMPARE(m.Image1->geometry(), QRect(0, 0, 289, 97));
        QCOMPARE(m.cmdHelp->geometry(), QRect(160, 64, 113, 25));
        shot = form->grab().toImage();
        // Both samples lie at x = 350, right of the 289-wide panel. Sampling row 0 shows that the
        // light top edge does not stretch with the window.
        QCOMPARE(shot.pixelColor(350, 150), face);
        QCOMPARE(shot.pixelColor(350, 0), face);
    }

    void salirAnswers_data()
    {
        // The answer column is the button the fixture reports for the exit question, and closes
        // says whether the menu must unload and the program end.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("OK") << 1 << true;
        QTest::newRow("Cancel") << 2 << false;
    }
    void salirAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        RuntimeFixture rt;
        startProgram();
        // The answer is queued before the click because the question is asked during the click.
        rt.answer({answer});
        windowInstance<Form2>().cmdSalir->click();
        QCOMPARE(rt.messages().size(), 1);
        const MessageRequest &m = rt.messages().first();
        QCOMPARE(m.prompt, QStringLiteral("¿Esta Ud Seguro que desea salir?"));
        QCOMPARE(m.flags, 65);
        QCOMPARE(m.title, QStringLiteral("Salir del Programa"));
        // In the closing case the menu is unloaded and the program has ended; otherwise both are
        // untouched.
        QCOMPARE(windowInstance<Form2>().isLoaded(), !closes);
        QCOMPARE(rt.registry().hasEnded(), closes);
    }

    // With the about window open, confirming Salir unloads only the menu. The program ends only
    // when the last window, the about window, is closed with its OK button.
    void salirWithAboutOpenClosesOnlyTheMenu()
    {
        RuntimeFixture rt;
        startProgram();
        windowInstance<Form2>().cmdAyuda->click();
        rt.answer({1});
        windowInstance<Form2>().cmdSalir->click();
        QVERIFY(!windowInstance<Form2>().isLoaded());
        QVERIFY(windowInstance<Form4>().isVisible());
        QVERIFY(!rt.registry().hasEnded());
        windowInstance<Form4>().Command1->click();
        QVERIFY(rt.registry().hasEnded());
    }

    void closeBoxWhileAboutIsOpen()
    {
        RuntimeFixture rt;
        startProgram();
        windowInstance<Form2>().cmdAyuda->click();
        windowInstance<Form2>().form()->close();
        // Closing the menu through its close box skips the confirmation that Salir asks.
        QVERIFY(rt.messages().isEmpty()); // no question
        QVERIFY(!windowInstance<Form2>().isLoaded());
        QVERIFY(!rt.registry().hasEnded());
        windowInstance<Form4>().form()->close(); // the close box works like "OK"
        QVERIFY(!windowInstance<Form4>().isLoaded());
        QVERIFY(rt.registry().hasEnded());
    }

    void closeBoxOfTheOnlyWindowEndsTheProgram()
    {
        RuntimeFixture rt;
        startProgram();
        windowInstance<Form2>().form()->close();
        QVERIFY(rt.registry().hasEnded());
    }

    // A second Ayuda click reuses the same Form4 widget rather than creating another. The visible
    // top-level windows titled "Acerca de..." are counted to be sure only one is showing.
    void aboutTwiceIsOneWindow()
    {
        RuntimeFixture rt;
        startProgram();
        windowInstance<Form2>().cmdAyuda->click();
        FormWidget *about = windowInstance<Form4>().form();
        windowInstance<Form2>().cmdAyuda->click();
        QCOMPARE(windowInstance<Form4>().form(), about);
        QVERIFY(windowInstance<Form2>().isVisible());
        int aboutWindows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            aboutWindows += (w->isVisible() && w->windowTitle() == QStringLiteral("Acerca de...")) ? 1 : 0;
        QCOMPARE(aboutWindows, 1);
    }

    // Inicio unloads the menu and shows the browser, while an about window that is already open
    // stays visible and the program keeps running.
    void inicioReplacesTheMenuAndKeepsAbout()
    {
        RuntimeFixture rt;
        startProgram();
        windowInstance<Form2>().cmdAyuda->click();
        windowInstance<Form2>().cmdInicio->click();
        QVERIFY(!windowInstance<Form2>().isLoaded());
        QVERIFY(windowInstance<frmDrag>().isVisible());
        QVERIFY(windowInstance<Form4>().isVisible());
        QVERIFY(!rt.registry().hasEnded());
    }

    void helpStartsOneBrowserPerClick()
    {
        RuntimeFixture rt;
        startProgram();
        windowInstance<Form2>().cmdHelp->click();
        windowInstance<Form2>().cmdHelp->click();
        // Two clicks give two launches; nothing suppresses a repeat while an earlier browser may
        // still be open.
        QCOMPARE(rt.launches().size(), 2);
        for (const ProcessRequest &r : rt.launches()) {
            QCOMPARE(r.program, QStringLiteral("xdg-open"));
            QCOMPARE(r.arguments.size(), 1);
            QCOMPARE(r.arguments.first(), helpPagePath());
            QCOMPARE(r.windowStyle, 3);
        }
        // The help page path must be absolute, since the opener is handed it as its only argument.
        QVERIFY(helpPagePath().endsWith(QStringLiteral("/share/lumenaro/ayuda/ayuda.html")));
        QVERIFY(QFileInfo(helpPagePath()).isAbsolute());
        QVERIFY(windowInstance<Form2>().isVisible());
    }

    // The help command's launch through the real launcher, with a stand-in
    // for xdg-open: an opener that fails, or none at all, is reported by the
    // dispatch boundary as error 53; one that succeeds, or is still running
    // (xdg-open waits for the browser it starts when no desktop environment
    // runs), is not, and the click does not wait for it.
    void helpLaunchThatFails_data()
    {
        QTest::addColumn<QString>("ending"); // empty: no xdg-open on PATH
        QTest::addColumn<bool>("stillRunning");
        QTest::addColumn<bool>("reported");
        QTest::newRow("opener exits 0") << QStringLiteral("exit 0") << false << false;
        QTest::newRow("opener finds no method, exits 3") << QStringLiteral("exit 3") << false << true;
        QTest::newRow("opener ended by a signal") << QStringLiteral("kill -TERM $$") << false << true;
        QTest::newRow("opener still running, then exits 0") << QStringLiteral("exit 0") << true << false;
        QTest::newRow("opener still running, then exits 4") << QStringLiteral("exit 4") << true << true;
        QTest::newRow("no opener at all") << QString() << false << true;
    }

    void helpLaunchThatFails()
    {
        QFETCH(QString, ending);
        QFETCH(bool, stillRunning);
        QFETCH(bool, reported);
        StandInOpener opener(ending, stillRunning, StandInOpener::Path::Only);
        QVERIFY(opener.isValid());

        RuntimeFixture rt;
        setProcessLauncher(nullptr); // the real one
        startProgram();
        windowInstance<Form2>().cmdHelp->click();

        if (ending.isEmpty()) {
            // Nothing could be started: reported before the click returns.
            QCOMPARE(rt.messages().size(), 1);
        } else {
            // The pid is known only once the launch has happened, so the check is retried until it
            // is set.
            QTRY_VERIFY(opener.pid() > 0);
            const qint64 pid = opener.pid();
            if (stillRunning) {
                // The click has returned while the opener runs.
                QVERIFY(!reaped(pid));
                QVERIFY(rt.messages().isEmpty());
                QVERIFY(opener.release());
            }
            // Once the child is reaped its end has been reported, so the message count read
            // afterwards is final.
            QTRY_VERIFY(reaped(pid));
            QCOMPARE(rt.messages().size(), reported ? 1 : 0);
        }
        // Each reported case shows one message with the boundary text for error 53 and exclamation
        // flags; in no case is the menu closed or the program ended.
        if (reported) {
            QCOMPARE(rt.messages().first().prompt, boundaryText(53));
            QCOMPARE(rt.messages().first().flags, int(MsgBox::Exclamation));
        }
        QVERIFY(windowInstance<Form2>().isVisible());
        QVERIFY(!rt.registry().hasEnded());
    }

    void aboutWindowDefinition()
    {
        RuntimeFixture rt;
        Form4 &a = windowInstance<Form4>();
        showWindow(a);
        FormWidget *form = a.form();
        QCOMPARE(form->windowTitle(), QStringLiteral("Acerca de..."));
        QCOMPARE(form->size(), QSize(289, 188));
        QCOMPARE(form->minimumSize(), form->maximumSize()); // cannot be resized
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);

        QCOMPARE(a.Label1->text(), QStringLiteral("Lumenaro 2.0"));
        QCOMPARE(a.Label1->geometry(), QRect(0, 8, 193, 25));
        // The title is pure red and the byline dark blue.
        QCOMPARE(a.Label1->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(a.Label1->font().family(), QStringLiteral("MS Serif"));
        QCOMPARE(a.Label1->font().pointSizeF(), 18.0);
        QVERIFY(a.Label1->font().bold());

        QCOMPARE(a.Label2->text(), QStringLiteral("Este Software fue creado por Talvanes"));
        // Word wrap with a 161-pixel width makes the byline break over the label's 33-pixel
        // height.
        QCOMPARE(a.Label2->geometry(), QRect(56, 72, 161, 33));
        QCOMPARE(a.Label2->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(a.Label2->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(a.Label2->font().pointSizeF(), 9.75);
        QVERIFY(!a.Label2->font().bold());
        QVERIFY(a.Label2->wordWrap());

        // The two 2-pixel rules span the full 289 width: one under the title at y = 32 and one
        // above the OK button at y = 152.
        QCOMPARE(a.Image2->geometry(), QRect(0, 32, 289, 2));
        QCOMPARE(a.Image3->geometry(), QRect(0, 152, 289, 2));
        QCOMPARE(a.Command1->text(), QStringLiteral("OK"));
        QCOMPARE(a.Command1->geometry(), QRect(120, 160, 33, 25));
        QCOMPARE(a.Command1->toolTip(), QStringLiteral("Cerrar"));
        QVERIFY(sameCursor(a.Command1->cursor(), handPointer()));
        QCOMPARE(form->focusWidget(), a.Command1);

        // Red title on the button face; the rules are light above, dark below.
        const QImage shot = form->grab().toImage();
        // Counts pixels in the title's 193×25 area (4825 pixels) whose red is above 200 and green
        // below 80. More than 50 such pixels shows that red text is drawn, not just the face
        // colour.
        int red = 0;
        for (int y = 8; y < 33; ++y)
            for (int x = 0; x < 193; ++x)
                red += shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 80 ? 1 : 0;
        QVERIFY2(red > 50, qPrintable(QString::number(red)));
        // At x = 100, row 32 is the upper line of Image2 and row 33 its lower line, so the upper
        // one must be lighter.
        QVERIFY(shot.pixelColor(100, 32).lightness() > shot.pixelColor(100, 33).lightness());
        // The 20×20 area at (250, 110) lies right of the byline, which ends at x = 217, and above
        // the lower rule. Its average must equal the face colour exactly.
        QCOMPARE(averageOf(shot, QRect(250, 110, 20, 20)), buttonFaceColour());
    }

    void okClosesAboutAndReopensFresh()
    {
        RuntimeFixture rt;
        startProgram();
        windowInstance<Form2>().cmdAyuda->click();
        windowInstance<Form4>().Command1->click();
        // OK unloads the about window rather than hiding it, and the next Ayuda click loads and
        // shows it again.
        QVERIFY(!windowInstance<Form4>().isLoaded());
        windowInstance<Form2>().cmdAyuda->click();
        QVERIFY(windowInstance<Form4>().isVisible());
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
