// SPDX-License-Identifier: GPL-3.0-or-later
// The program on a real Wayland compositor (sway, headless), driven by real
// input through the compositor and read back from it:
// - keys: wtype, a virtual keyboard of the compositor's seat;
// - the pointer: swaymsg seat seat0 cursor set|press|release, the seat's own
//   pointer (a pointer device plugged in by run.sh makes the seat offer it);
// - titles, which window is focused, full screen and where each window lies:
//   swaymsg -t get_tree;
// - pixels: grim, the compositor's screen copy.
// No input goes through Qt's test functions. tests/wayland/run.sh starts the
// compositor and the devices, then this program on Qt's wayland platform.
#include "support/browsersandbox.h"
#include "support/displayfixtures.h"
#include "support/picturefixtures.h"
#include "support/standinopener.h"

#include "app/form2.h"
#include "app/form3.h"
#include "app/form4.h"
#include "app/program.h"
#include "browser/form1.h"
#include "browser/frmdrag.h"
#include "platform/controls/controls.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/process.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/windowtitle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStyleHints>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

const QString appId = QStringLiteral("io.github.lumenaro.Lumenaro");

// --- The compositor ---------------------------------------------------------

QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

void swaymsg(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-q")} + arguments), 0);
}

// One of the program's windows as the compositor has it.
struct View
{
    QJsonValue title; // null while the window never gave one
    QString appId;
    QRect rect;       // where its content lies on the output
    bool focused = false;
    bool fullScreen = false;
    QString titleText() const { return title.isString() ? title.toString() : QString(); }
};

void collectViews(const QJsonObject &node, QList<View> &views)
{
    if (node.value(QLatin1String("pid")).toInt() == int(::getpid())) {
        const QJsonObject r = node.value(QLatin1String("rect")).toObject();
        const QJsonObject w = node.value(QLatin1String("window_rect")).toObject();
        View view;
        view.title = node.value(QLatin1String("name"));
        view.appId = node.value(QLatin1String("app_id")).toString();
        view.rect = QRect(r.value(QLatin1String("x")).toInt() + w.value(QLatin1String("x")).toInt(),
                          r.value(QLatin1String("y")).toInt() + w.value(QLatin1String("y")).toInt(),
                          w.value(QLatin1String("width")).toInt(), w.value(QLatin1String("height")).toInt());
        view.focused = node.value(QLatin1String("focused")).toBool();
        view.fullScreen = node.value(QLatin1String("fullscreen_mode")).toInt() != 0;
        views.append(view);
    }
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            collectViews(child.toObject(), views);
}

// The program's windows that the compositor shows now.
QList<View> views()
{
    QList<View> found;
    collectViews(QJsonDocument::fromJson(output(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                                                                              QStringLiteral("get_tree")}))
                     .object(),
                 found);
    return found;
}

std::optional<View> viewTitled(const QString &title)
{
    for (const View &v : views())
        if (v.titleText() == title && !v.fullScreen)
            return v;
    return std::nullopt;
}

std::optional<View> fullScreenView()
{
    for (const View &v : views())
        if (v.fullScreen)
            return v;
    return std::nullopt;
}

std::optional<View> focusedView()
{
    for (const View &v : views())
        if (v.focused)
            return v;
    return std::nullopt;
}

// Where the compositor shows a window of the program: the full-screen one
// for the untitled full view, else the one with the window's title.
std::optional<View> viewOf(QWidget *window)
{
    return window->windowTitle().isEmpty() ? fullScreenView() : viewTitled(window->windowTitle());
}

// What the compositor shows of a part of the output, the pointer included.
QImage shownAt(QRect area)
{
    const QByteArray ppm = output(QStringLiteral("grim"),
                                  {QStringLiteral("-c"), QStringLiteral("-g"),
                                   QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()),
                                   QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    QImage image;
    if (!image.loadFromData(ppm, "PPM"))
        return {};
    return image;
}

QColor pixelAt(QPoint global)
{
    const QImage image = shownAt(QRect(global, QSize(1, 1)));
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// A point of a widget on the output, or nothing while its window is not shown.
std::optional<QPoint> onOutput(QWidget *widget, QPoint point)
{
    const std::optional<View> view = viewOf(widget->window());
    // Placed once the compositor has it at the size the program gave it.
    if (!view || view->rect.size() != widget->window()->size())
        return std::nullopt;
    return view->rect.topLeft() + widget->mapTo(widget->window(), point);
}

QColor pixelOf(QWidget *widget, QPoint point)
{
    const std::optional<QPoint> at = onOutput(widget, point);
    return at ? pixelAt(*at) : QColor();
}

// --- Input --------------------------------------------------------------------

// Whether the pointer has come to a window: it entered it or moved over it.
class PointerArrival : public QObject
{
public:
    explicit PointerArrival(QWindow *window)
    {
        if (window)
            window->installEventFilter(this);
    }
    bool arrived = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        arrived = arrived || event->type() == QEvent::Enter || event->type() == QEvent::MouseMove;
        return false;
    }
};

// Moves the seat's pointer to a point of the output over a widget.
void pointerTo(QWidget *widget, QPoint at)
{
    // A box being closed still holds the program's input.
    QTRY_VERIFY(!QApplication::activeModalWidget() || widget->window() == QApplication::activeModalWidget());
    // The compositor may still be putting a new window in place: the pointer
    // reaches the window once it is there, as a person sees it over it. It is
    // moved twice, so that it moves even when it was on the spot already.
    PointerArrival arrival(widget->window()->windowHandle());
    for (const QPoint &spot : {at + QPoint(1, 0), at})
        swaymsg({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("set"),
                 QString::number(spot.x()), QString::number(spot.y())});
    QTRY_VERIFY(arrival.arrived);
}

QElapsedTimer lastClick;
QPoint lastSpot;

void pressAndRelease()
{
    for (const char *action : {"press", "release"})
        swaymsg({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QLatin1String(action),
                 QStringLiteral("button1")});
}

// A click of the seat's pointer where the compositor shows a widget's point.
void clickOn(QWidget *widget, QPoint point)
{
    std::optional<QPoint> at;
    QTRY_VERIFY((at = onOutput(widget, point)).has_value());
    // Two clicks on one spot make a double click unless the person lets the
    // double-click time pass between them.
    if (lastClick.isValid() && (*at - lastSpot).manhattanLength() < 16) {
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QTRY_VERIFY_WITH_TIMEOUT(lastClick.elapsed() > interval, 2 * interval);
    }
    pointerTo(widget, *at);
    pressAndRelease();
    lastClick.start();
    lastSpot = *at;
}

void doubleClickOn(QWidget *widget, QPoint point)
{
    std::optional<QPoint> at;
    QTRY_VERIFY((at = onOutput(widget, point)).has_value());
    pointerTo(widget, *at);
    pressAndRelease();
    pressAndRelease();
    lastClick.start();
    lastSpot = *at;
}

void clickOn(QWidget *widget)
{
    clickOn(widget, widget->rect().center());
}

// Whether a window has the keyboard, for the compositor and in the program.
bool hasKeyboard(QWidget *window)
{
    const std::optional<View> focused = focusedView();
    return window->isActiveWindow() && focused
        && (window->windowTitle().isEmpty() ? focused->fullScreen : focused->titleText() == window->windowTitle());
}

// Keys by their names ("Tab", "Return", "alt+b", "shift+Tab"), pressed and
// released in order through a virtual keyboard, once the window they are
// meant for has the keyboard, as a person waits to see it.
void keysNow(const QStringList &names)
{
    QStringList arguments;
    for (const QString &name : names) {
        const QStringList parts = name.split(QLatin1Char('+'));
        for (int i = 0; i + 1 < parts.size(); ++i)
            arguments << QStringLiteral("-M") << parts.at(i);
        arguments << QStringLiteral("-k") << parts.last();
        for (int i = parts.size() - 2; i >= 0; --i)
            arguments << QStringLiteral("-m") << parts.at(i);
    }
    QCOMPARE(QProcess::execute(QStringLiteral("wtype"), arguments), 0);
}

void keys(QWidget *window, const QStringList &names)
{
    QTRY_VERIFY(hasKeyboard(window->window()));
    keysNow(names);
}

void type(QWidget *window, const QString &text)
{
    QTRY_VERIFY(hasKeyboard(window->window()));
    QCOMPARE(QProcess::execute(QStringLiteral("wtype"), {text}), 0);
}

// Answers the message boxes that the program shows while the test waits, with
// real keys, in order, once the compositor shows the box focused; notes each
// box's title as the compositor has it. Given the titles the boxes must
// have, it closes the first that is not the one expected, unanswered, and
// every box after it, and answered() fails at once naming it.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QStringList answers, QStringList expectedTitles = {})
        : m_answers(std::move(answers))
        , m_expected(std::move(expectedTitles))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(30);
        ++active;
    }
    ~BoxAnswerer() { --active; }

    static inline int active = 0;

    QStringList titles;
    QStringList texts;
    bool ownedByTheirWindow = true; // each box was a transient child of a window of the program
    bool done() const { return m_answers.isEmpty(); }
    // Waits until every box was answered, or one was not the one expected.
    bool answered()
    {
        return QTest::qWaitFor([this] { return done() || !m_wrong.isEmpty(); }, 10000) && m_wrong.isEmpty();
    }
    // Why answered() failed.
    QString fault() const { return m_wrong.isEmpty() ? missingBoxes(m_expected, titles.size()) : m_wrong; }

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && !m_wrong.isEmpty()) {
            box->done(0); // its modal loop would hold the test until its timeout
            return;
        }
        if (!box || box == m_last || m_answers.isEmpty() || !hasKeyboard(box))
            return;
        m_last = box;
        titles << focusedView()->titleText();
        texts << box->text();
        if (!m_expected.isEmpty()) {
            m_wrong = unexpectedBox(m_expected, titles.size() - 1, titles.last(), texts.last());
            if (!m_wrong.isEmpty()) {
                box->done(0);
                return;
            }
        }
        const QWindow *owner = box->windowHandle()->transientParent();
        ownedByTheirWindow = ownedByTheirWindow && owner && owner->isVisible();
        keysNow(m_answers.takeFirst().split(QLatin1Char(' ')));
    }

    QStringList m_answers;
    QStringList m_expected;
    QString m_wrong;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

// --- The pictures -------------------------------------------------------------

const QList<Colours> &pictures = displayPictures();

// The compositor draws the pointer into what it shows, and the preview is
// clicked at (20, 20): the picture is read clear of it.
bool previewShows(const QColor &colour)
{
    return near(pixelOf(browser().Image1, QPoint(100, 100)), colour);
}

// A box that comes up while no answerer waits for one would block the test
// until it times out: it is noted and closed, and the test fails.
class UnexpectedBoxes
{
public:
    UnexpectedBoxes()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && BoxAnswerer::active == 0) {
                seen << box->windowTitle() + QLatin1String(": ") + box->text();
                box->done(0);
            }
        });
        m_timer.start(200);
    }
    QStringList seen;

private:
    QTimer m_timer;
};

} // namespace

Q_DECLARE_METATYPE(lumenaro::PointerShape)

class TestWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            QSKIP("needs a Wayland compositor (tests/wayland/run.sh starts one)");
        QVERIFY(m_folder.isValid());
        m_path = QDir(m_folder.path()).canonicalPath();
    }

    void init()
    {
        for (const Colours &p : pictures)
            QVERIFY(writeJpeg(m_path + QLatin1Char('/') + p.name, solid(p.colour)));
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_path);
        m_registry = startProgramNotingLaunches(m_started);
        // The startup window hands over to the menu, which has the keyboard.
        QTRY_VERIFY(viewTitled(QStringLiteral("Menu Principal")).has_value());
        QTRY_VERIFY(windowInstance<Form2>().form()->isActiveWindow());
        QTRY_COMPARE(focusedView().value_or(View()).titleText(), QStringLiteral("Menu Principal"));
    }

    void cleanup()
    {
        QVERIFY2(m_unexpected.seen.isEmpty(), qPrintable(m_unexpected.seen.join(QLatin1String(" | "))));
        setProcessLauncher(nullptr);
        m_registry.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(views().isEmpty());
        QDir::setCurrent(m_previous);
        for (const Colours &p : pictures)
            QFile::remove(m_path + QLatin1Char('/') + p.name);
    }

    // The startup window is gone before the menu is seen, and the menu has
    // the keyboard at once: Enter opens the browser, which covers the output.
    void menuTakesTheKeyboardAtStart()
    {
        QVERIFY(!windowInstance<Form3>().isLoaded());
        QCOMPARE(views().size(), 1);
        keys(windowInstance<Form2>().form(), {QStringLiteral("Return")});
        QTRY_VERIFY(viewTitled(QStringLiteral("Lumenaro")).has_value());
        QTRY_VERIFY(!viewTitled(QStringLiteral("Menu Principal")).has_value());
        const QRect outputArea = QGuiApplication::primaryScreen()->geometry();
        QTRY_COMPARE(viewTitled(QStringLiteral("Lumenaro"))->rect.size(), outputArea.size());
    }

    // Every window and box carries exactly its caption, the untitled full
    // view none at all, and every one the program's application id.
    void captionsAsDefined()
    {
        Form2 &menu = windowInstance<Form2>();
        clickOn(menu.cmdAyuda);
        QTRY_VERIFY(viewTitled(QStringLiteral("Acerca de...")).has_value());
        keys(windowInstance<Form4>().form(), {QStringLiteral("Return")}); // "OK"
        QTRY_VERIFY(!windowInstance<Form4>().isLoaded());

        clickOn(menu.cmdInicio);
        QTRY_VERIFY(viewTitled(QStringLiteral("Lumenaro")).has_value());

        // A file of no picture format.
        QVERIFY(writeNativeFile(m_path + QStringLiteral("/d.txt"), "hola"));
        browser().File1->refresh();
        const auto removeText = qScopeGuard([this] { QFile::remove(m_path + QStringLiteral("/d.txt")); });
        {
            BoxAnswerer answers({QStringLiteral("Return")}, {QStringLiteral("Error de Carga de Imagen")});
            clickOn(browser().File1->viewport(), rowSpot(3));
            QVERIFY2(answers.answered(), qPrintable(answers.fault()));
            QVERIFY(answers.ownedByTheirWindow);
        }

        // The full view: no title, whatever the compositor would show.
        clickOn(browser().File1->viewport(), rowSpot(0));
        QTRY_VERIFY(previewShows(pictures.at(0).colour));
        clickOn(browser().Image1, QPoint(20, 20));
        QTRY_VERIFY(fullScreenView().has_value());
        const View fullView = *fullScreenView();
        QVERIFY2(fullView.title.isNull() || fullView.title.toString().isEmpty(),
                 qPrintable(fullView.title.toString()));
        for (const View &v : views())
            QCOMPARE(v.appId, appId);
        keys(windowInstance<Form1>().form(), {QStringLiteral("Escape")});
        QTRY_VERIFY(!fullScreenView().has_value());

        // A box without a title of its own: the application's.
        QVERIFY(QFile::remove(m_path + QStringLiteral("/a.jpg")));
        {
            BoxAnswerer answers({QStringLiteral("Return")}, {QStringLiteral("Lumenaro2.0")});
            clickOn(browser().Image1, QPoint(20, 20));
            QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        }

        // Leaving the program asks under its own title; Esc cancels.
        keys(browser().form(), {QStringLiteral("alt+c")});
        QTRY_VERIFY(viewTitled(QStringLiteral("Menu Principal")).has_value());
        {
            BoxAnswerer answers({QStringLiteral("Escape")}, {QStringLiteral("Salir del Programa")});
            clickOn(windowInstance<Form2>().cmdSalir);
            QVERIFY2(answers.answered(), qPrintable(answers.fault()));
            QVERIFY(answers.ownedByTheirWindow);
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(viewTitled(QStringLiteral("Menu Principal")).has_value());
    }

    // The menu's other buttons by keyboard and pointer: the about window opens
    // and closes, the help page is launched, "Salir de Lumenaro" with Enter
    // on "Aceptar" closes the menu.
    void menuButtons()
    {
        keys(windowInstance<Form2>().form(), {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
        QTRY_VERIFY(viewTitled(QStringLiteral("Acerca de...")).has_value());
        QTRY_COMPARE(focusedView().value_or(View()).titleText(), QStringLiteral("Acerca de..."));
        clickOn(windowInstance<Form4>().Command1);
        QTRY_VERIFY(!viewTitled(QStringLiteral("Acerca de...")).has_value());
        QTRY_COMPARE(focusedView().value_or(View()).titleText(), QStringLiteral("Menu Principal"));

        keys(windowInstance<Form2>().form(), {QStringLiteral("Tab"), QStringLiteral("Return")}); // "Muestra Ayuda"
        QTRY_COMPARE(m_started.size(), 1);
        QVERIFY(m_started.first().arguments.contains(helpPagePath()));

        BoxAnswerer answers({QStringLiteral("Return")}, {QStringLiteral("Salir del Programa")});
        clickOn(windowInstance<Form2>().cmdSalir);
        QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        QTRY_VERIFY(views().isEmpty());
        QVERIFY(!windowInstance<Form2>().isLoaded());
    }

    // "Muestra Ayuda" where the opener fails (xdg-open exits 3 when no
    // program opens web pages): the person reads the launch error in a box
    // under the application's title, owned by the menu, answers it, and the
    // menu has the keyboard again.
    void helpThatCannotOpenSaysSo()
    {
        const StandInOpener opener(QStringLiteral("exit 3"));
        QVERIFY(opener.isValid());
        setProcessLauncher(nullptr); // the real one

        BoxAnswerer answers({QStringLiteral("Return")}, {QStringLiteral("Lumenaro2.0")});
        clickOn(windowInstance<Form2>().cmdHelp);
        QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        QCOMPARE(answers.texts, QStringList{QStringLiteral("Error 53: No se ha encontrado el archivo")});
        QVERIFY(answers.ownedByTheirWindow);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_COMPARE(focusedView().value_or(View()).titleText(), QStringLiteral("Menu Principal"));
        QVERIFY(!windowInstance<frmDrag>().isLoaded());
    }

    // The preview and the full view show the picture's own pixels; the full
    // view opens on a click on the preview and on Enter or Space while the
    // preview has the focus; it covers the output and closes on a click and
    // on Esc.
    void previewAndFullView_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("openWith");
        QTest::addColumn<QString>("closeWith");
        QTest::newRow("second picture, clicked, closed by a click") << 1 << QStringLiteral("click") << QStringLiteral("click");
        QTest::newRow("third picture, clicked, closed by Esc") << 2 << QStringLiteral("click") << QStringLiteral("Escape");
        QTest::newRow("first picture, Enter, closed by Esc") << 0 << QStringLiteral("Return") << QStringLiteral("Escape");
        QTest::newRow("second picture, Space, closed by a click") << 1 << QStringLiteral("space") << QStringLiteral("click");
    }

    void previewAndFullView()
    {
        QFETCH(int, row);
        QFETCH(QString, openWith);
        QFETCH(QString, closeWith);
        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(viewTitled(QStringLiteral("Lumenaro")).has_value());
        QTRY_COMPARE(browser().File1->count(), 3);
        clickOn(browser().File1->viewport(), rowSpot(row));
        QTRY_VERIFY2(previewShows(pictures.at(row).colour),
                     qPrintable(pixelOf(browser().Image1, QPoint(100, 100)).name()));

        if (openWith == QLatin1String("click")) {
            clickOn(browser().Image1, QPoint(20, 20));
        } else {
            // From the file list, past the folder list, to the preview.
            keys(browser().form(), {QStringLiteral("Tab"), QStringLiteral("Tab")});
            QTRY_VERIFY(browser().Image1->hasFocus());
            keys(browser().form(), {openWith});
        }
        QTRY_VERIFY(fullScreenView().has_value());
        QTRY_VERIFY(fullScreenView()->focused);
        const QSize outputSize = QGuiApplication::primaryScreen()->geometry().size();
        QTRY_COMPARE(fullScreenView()->rect.size(), outputSize);
        // The picture from the top-left corner, the background beyond it.
        QTRY_VERIFY(near(pixelAt(fullScreenView()->rect.topLeft() + QPoint(20, 20)), pictures.at(row).colour));
        QVERIFY(!near(pixelAt(fullScreenView()->rect.topLeft() + QPoint(400, 300)), pictures.at(row).colour));

        if (closeWith == QLatin1String("click"))
            clickOn(windowInstance<Form1>().form(), QPoint(50, 50));
        else
            keys(windowInstance<Form1>().form(), {closeWith});
        QTRY_VERIFY(!fullScreenView().has_value());
        QTRY_VERIFY(!windowInstance<Form1>().isLoaded());
        QTRY_VERIFY(previewShows(pictures.at(row).colour));
    }

    // Over the preview and the file list the pointer takes the program's own
    // shapes: the display shows the shape's opaque pixels with its hot spot
    // on the pointer's position.
    void pointersAsDrawn_data()
    {
        QTest::addColumn<QString>("over");
        QTest::addColumn<PointerShape>("shape");
        QTest::newRow("magnifier over the preview") << QStringLiteral("preview") << PointerShape::ZoomIn;
        QTest::newRow("hand over the file list") << QStringLiteral("files") << PointerShape::Hand;
    }

    void pointersAsDrawn()
    {
        QFETCH(QString, over);
        QFETCH(PointerShape, shape);
        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(viewTitled(QStringLiteral("Lumenaro")).has_value());
        clickOn(browser().File1->viewport(), rowSpot(0));
        QTRY_VERIFY(previewShows(pictures.at(0).colour));

        QWidget *widget = over == QLatin1String("preview") ? static_cast<QWidget *>(browser().Image1)
                                                           : browser().File1->viewport();
        const QPoint spot = over == QLatin1String("preview") ? QPoint(150, 120) : QPoint(60, widget->height() - 50);
        const std::optional<QPoint> at = onOutput(widget, spot);
        QVERIFY(at.has_value());
        pointerTo(widget, *at);

        // The shape where its hot spot puts it, give or take the pixel by
        // which a compositor may round it.
        const QImage drawn = pointerImage(shape).convertToFormat(QImage::Format_ARGB32);
        const QRect area(*at - pointerHotSpot(shape) - QPoint(1, 1), drawn.size() + QSize(2, 2));
        const auto matching = [&] {
            const QImage shown = shownAt(area);
            if (shown.size() != area.size())
                return 0.0;
            double best = 0;
            for (int dy = 0; dy <= 2; ++dy) {
                for (int dx = 0; dx <= 2; ++dx) {
                    int opaque = 0, same = 0;
                    for (int y = 0; y < drawn.height(); ++y) {
                        for (int x = 0; x < drawn.width(); ++x) {
                            const QColor d = drawn.pixelColor(x, y);
                            if (d.alpha() < 255)
                                continue;
                            ++opaque;
                            same += near(shown.pixelColor(x + dx, y + dy), d, 40) ? 1 : 0;
                        }
                    }
                    best = std::max(best, opaque ? double(same) / opaque : 0.0);
                }
            }
            return best;
        };
        QTRY_VERIFY2(matching() > 0.9, qPrintable(QString::number(matching())));
    }

    // What the person highlights is what "&Borrar" deletes; "No" keeps it.
    void deletionTakesTheHighlightedFile_data()
    {
        QTest::addColumn<QStringList>("select");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("click, Alt+B, Enter on Sí") << QStringList{} << 1 << QStringLiteral("Return") << true;
        QTest::newRow("Down Down, Alt+B, S")
            << QStringList{QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down")} << 1
            << QStringLiteral("s") << true;
        QTest::newRow("End, Alt+B, Esc ignored, N")
            << QStringList{QStringLiteral("Tab"), QStringLiteral("End")} << 2 << QStringLiteral("Escape n") << false;
    }

    void deletionTakesTheHighlightedFile()
    {
        QFETCH(QStringList, select);
        QFETCH(int, row);
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        keys(windowInstance<Form2>().form(), {QStringLiteral("Return")});
        QTRY_VERIFY(viewTitled(QStringLiteral("Lumenaro")).has_value());
        QTRY_VERIFY(browser().Drive1->hasFocus());
        if (select.isEmpty())
            clickOn(browser().File1->viewport(), rowSpot(row));
        else
            keys(browser().form(), select);
        QTRY_VERIFY(previewShows(pictures.at(row).colour));

        BoxAnswerer answers({answer}, {QStringLiteral("Eliminar Archivo")});
        keys(browser().form(), {QStringLiteral("alt+b")});
        QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        QVERIFY(answers.ownedByTheirWindow);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        for (int other = 0; other < pictures.size(); ++other) {
            const bool gone = other == row && deleted;
            QTRY_COMPARE(QFile::exists(m_path + QLatin1Char('/') + pictures.at(other).name), !gone);
        }
    }

    // A double click on a folder in the folder list opens it: the file list
    // shows its picture, which the preview then shows.
    void folderListOpensAFolder()
    {
        const QColor yellow(230, 220, 30);
        QVERIFY(QDir(m_path).mkpath(QStringLiteral("otra")));
        const auto removeFolder = qScopeGuard([this] { QDir(m_path + QStringLiteral("/otra")).removeRecursively(); });
        QVERIFY(writeJpeg(m_path + QStringLiteral("/otra/d.jpg"), solid(yellow)));
        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(viewTitled(QStringLiteral("Lumenaro")).has_value());
        DirListBox *folders = browser().Dir1;
        const QList<QListWidgetItem *> found = folders->findItems(QStringLiteral("otra"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        doubleClickOn(folders->viewport(), folders->visualItemRect(found.first()).center());
        QTRY_COMPARE(folders->path(), m_path + QStringLiteral("/otra"));
        QTRY_COMPARE(browser().File1->count(), 1);
        clickOn(browser().File1->viewport(), rowSpot(0));
        QTRY_VERIFY(previewShows(yellow));
    }

    // Typed into "Tipo de Archivo", the pattern narrows the file list that
    // the display shows: the one file left is the one the preview then shows.
    void filterBoxNarrowsTheList()
    {
        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(viewTitled(QStringLiteral("Lumenaro")).has_value());
        clickOn(browser().Text1);
        QTRY_VERIFY(browser().Text1->hasFocus());
        keys(browser().form(), {QStringLiteral("ctrl+a")});
        type(browser().form(), QStringLiteral("c*"));
        QTRY_COMPARE(browser().Text1->text(), QStringLiteral("c*"));
        QTRY_COMPARE(browser().File1->count(), 1);
        clickOn(browser().File1->viewport(), rowSpot(0));
        QTRY_VERIFY(previewShows(pictures.at(2).colour));
    }

private:
    QList<ProcessRequest> m_started;
    QTemporaryDir m_folder;
    QString m_path, m_previous;
    std::unique_ptr<WindowRegistry> m_registry;
    UnexpectedBoxes m_unexpected;
};

int main(int argc, char *argv[])
{
    ApplicationArguments arguments(argc, argv);
    QApplication app(arguments.count(), arguments.values());
    applyProjectRecord();
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
