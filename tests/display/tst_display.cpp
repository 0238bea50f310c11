// SPDX-License-Identifier: GPL-3.0-or-later
// The program on a real X display, driven by real input: pointer and key
// events go through the X server (XTest, by xdotool), and what the person
// sees is read back from the display (window properties, pixels).
#include "support/browsersandbox.h"
#include "support/displayfixtures.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"
#include "support/standinopener.h"

#include "app/form2.h"
#include "app/form4.h"
#include "app/program.h"
#include "browser/form1.h"
#include "browser/frmdrag.h"
#include "platform/controls/controls.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/system/filenames.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/messagebox.h"
#include "platform/runtime/process.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/windowtitle.h"
#include "platform/system/volumes.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <sys/mount.h>
#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// --- The display ------------------------------------------------------------

// A connection of the test's own to the X server, apart from the program's.
class XServer
{
public:
    XServer() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XServer() { xcb_disconnect(m_connection); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isOpen() const { return !xcb_connection_has_error(m_connection); }

    // A text property of a window as the window manager reads it; null when
    // the window has no such property.
    QString textProperty(QWidget *window, const char *name)
    {
        const xcb_atom_t property = atom(name);
        const auto id = xcb_window_t(window->winId());
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, id, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr);
        QString text;
        if (reply && reply->type != XCB_ATOM_NONE) {
            const auto *bytes = static_cast<const char *>(xcb_get_property_value(reply));
            const int length = xcb_get_property_value_length(reply);
            text = QString::fromUtf8(bytes, length);
            if (text.isNull())
                text = QLatin1String("");
        }
        free(reply);
        return text;
    }

    // The window that has the keyboard focus.
    WId inputFocus()
    {
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const WId focus = reply ? WId(reply->focus) : 0;
        free(reply);
        return focus;
    }

    // A window's width on the screen, its frame (none without a window
    // manager) left out; 0 for a window that is gone.
    int width(WId window)
    {
        xcb_get_geometry_reply_t *reply =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, xcb_window_t(window)), nullptr);
        const int result = reply ? reply->width : 0;
        free(reply);
        return result;
    }

    // Whether a window is mapped and can be seen (an unmapped ancestor or a
    // window that is gone cannot).
    bool isViewable(WId window)
    {
        if (window == 0)
            return false;
        xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, xcb_window_t(window)), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    xcb_connection_t *m_connection;
};

// What the display shows of a part of a widget, read from the X server.
QImage screenImage(QWidget *widget, QRect rect)
{
    const QPoint global = widget->mapToGlobal(rect.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), rect.width(), rect.height())
        .toImage();
}

QColor pixelOnScreen(QWidget *widget, QPoint point)
{
    const QImage shot = screenImage(widget, QRect(point, QSize(1, 1)));
    return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
}

// --- Input --------------------------------------------------------------------

// One xdotool command: its events reach the X server before it returns, and
// the program takes them when the test next waits.
void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

void pointerTo(QWidget *widget, QPoint point)
{
    const QPoint global = widget->mapToGlobal(point);
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

void clickOn(QWidget *widget, QPoint point)
{
    pointerTo(widget, point);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void clickOn(QWidget *widget)
{
    clickOn(widget, widget->rect().center());
}

void keys(const QStringList &names)
{
    xdotool(QStringList{QStringLiteral("key")} + names);
}

// Answers the message boxes that the program shows while the test waits, with
// real keys, in order (one answer may be several keys: "Escape Return"); and notes each box's title as the window system has
// it and its text. Given the titles the boxes must have, it closes the
// first that is not the one expected, unanswered, and every box after it,
// and answered() fails at once naming it.
class BoxAnswerer
{
public:
    struct Seen
    {
        QString title;
        QString text;
    };

    BoxAnswerer(XServer &display, QStringList answers, QStringList titles = {})
        : m_display(display)
        , m_answers(std::move(answers))
        , m_titles(std::move(titles))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(20);
    }

    QList<Seen> seen;
    bool done() const { return m_answers.isEmpty(); }
    // Waits until every box was answered, or one was not the one expected.
    bool answered()
    {
        return QTest::qWaitFor([this] { return done() || !m_wrong.isEmpty(); }, 10000) && m_wrong.isEmpty();
    }
    // Why answered() failed.
    QString fault() const { return m_wrong.isEmpty() ? missingBoxes(m_titles, seen.size()) : m_wrong; }
    // What happens on the disk while the person reads the first box.
    std::function<void()> whileFirstBoxIsOpen;

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && !m_wrong.isEmpty()) {
            box->done(0); // its modal loop would hold the test until its timeout
            return;
        }
        if (!box || box == m_last || !box->isActiveWindow() || !box->windowHandle()
            || !box->windowHandle()->isExposed() || m_answers.isEmpty())
            return;
        m_last = box;
        seen.append({m_display.textProperty(box, "_NET_WM_NAME"), box->text()});
        if (!m_titles.isEmpty()) {
            m_wrong = unexpectedBox(m_titles, seen.size() - 1, seen.last().title, seen.last().text);
            if (!m_wrong.isEmpty()) {
                box->done(0);
                return;
            }
        }
        if (seen.size() == 1 && whileFirstBoxIsOpen)
            whileFirstBoxIsOpen();
        keys(m_answers.takeFirst().split(QLatin1Char(' ')));
    }

    XServer &m_display;
    QStringList m_answers;
    QStringList m_titles;
    QString m_wrong;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// --- The pictures ---------------------------------------------------------------

const QList<Colours> &pictures = displayPictures();

// --- The input sequences ----------------------------------------------------------

using Input = std::function<void()>;

void pressOnRow(int row)
{
    pointerTo(browser().File1->viewport(), rowSpot(row));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
}

void dragTo(int row)
{
    pointerTo(browser().File1->viewport(), rowSpot(row));
}

void release()
{
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// The focus starts on the drive list; Tab takes it to the file list.
Input tabThen(QStringList names)
{
    return [names] { keys(QStringList{QStringLiteral("Tab")} + names); };
}


// --- The keys of the help page ------------------------------------------------------

// Where a person starts before pressing the keys.
enum class Start {
    Menu,      // the main menu, in front, the focus on "Inicial Secion"
    About,     // the about window over the menu
    Browser,   // the browser just opened, the focus on "Unidad"
    Preview,   // the browser with the first file shown in the preview
    FullView,  // that picture over the whole screen
};

// What the test knows of the program while it checks a result.
struct Scene
{
    XServer &display;
    QString folder;
    QList<ProcessRequest> started; // programs the program started
    WId menu = 0, about = 0, fullView = 0; // the windows as they were at the start

    bool exists(const QString &name) const { return QFile::exists(folder + QLatin1Char('/') + name); }
    template<class Kind>
    bool shown()
    {
        return windowInstance<Kind>().isLoaded() && display.isViewable(windowInstance<Kind>().form()->winId());
    }
    bool noBoxOpen() const { return QApplication::activeModalWidget() == nullptr; }
};

using Result = std::function<bool(Scene &)>;

struct KeyCase
{
    const char *row;
    QString key;         // as the help page names it: the text of its <kbd> elements
    Start start;
    QStringList input;   // the keys pressed, as xdotool names them
    QStringList boxes;   // the titles of the message boxes they bring up
    QStringList answers; // the keys that answer those boxes
    Result seen;         // what the person sees then
    bool noTrash = false; // no trash can be had for the files
};

// The file list's highlight on the screen: the one row mostly in the
// highlight colour; -1 for none, -2 for more than one.
int highlightedRow()
{
    FileListBox *files = browser().File1;
    const QColor highlight = files->palette().color(QPalette::Active, QPalette::Highlight);
    int found = -1;
    for (int r = 0; r < files->count(); ++r) {
        const QRect rect = files->visualRect(files->model()->index(r, 0));
        const QImage shot = screenImage(files->viewport(), rect);
        int inColour = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                inColour += near(shot.pixelColor(x, y), highlight) ? 1 : 0;
        if (inColour * 2 > shot.width() * shot.height())
            found = found < 0 ? r : -2;
    }
    return found;
}

bool previewShows(const QColor &colour)
{
    return near(pixelOnScreen(browser().Image1, QPoint(20, 20)), colour);
}

// The focus frame rings a control: the column of pixels just right of it is
// in the window's text colour.
bool ringedByFocusFrame(QWidget *control)
{
    const QImage column = screenImage(control, QRect(control->width() + 1, 0, 1, control->height()));
    const QColor ink = control->palette().color(QPalette::WindowText);
    int inInk = 0;
    for (int y = 0; y < column.height(); ++y)
        inInk += near(column.pixelColor(0, y), ink) ? 1 : 0;
    return column.height() > 0 && inInk * 10 >= column.height() * 9;
}

const QColor otherFolderColour(230, 220, 30);

const QList<KeyCase> &keyCases()
{
    const QString tab = QStringLiteral("Tab"), enter = QStringLiteral("Return");
    static const QList<KeyCase> cases = {
        // The buttons: Enter or Space on the one with the focus.
        {"Intro on Inicial Secion", QStringLiteral("Intro"), Start::Menu, {enter}, {}, {},
         [](Scene &s) { return s.shown<frmDrag>() && !s.shown<Form2>(); }},
        {"Intro on Salir de Lumenaro, Intro on Aceptar", QStringLiteral("Intro"), Start::Menu, {tab, enter},
         {QStringLiteral("Salir del Programa")}, {enter},
         [](Scene &s) { return !s.display.isViewable(s.menu) && !windowInstance<Form2>().isLoaded(); }},
        {"Esc in the Salir box cancels", QStringLiteral("Esc"), Start::Menu, {tab, enter},
         {QStringLiteral("Salir del Programa")}, {QStringLiteral("Escape")},
         [](Scene &s) { return s.noBoxOpen() && s.shown<Form2>(); }},
        {"Intro on Acerca de...", QStringLiteral("Intro"), Start::Menu, {tab, tab, enter}, {}, {},
         [](Scene &s) { return s.shown<Form4>() && s.shown<Form2>(); }},
        {"Espacio on Acerca de...", QStringLiteral("Espacio"), Start::Menu, {tab, tab, QStringLiteral("space")}, {}, {},
         [](Scene &s) { return s.shown<Form4>(); }},
        {"Intro on Muestra Ayuda", QStringLiteral("Intro"), Start::Menu, {tab, tab, tab, enter}, {}, {},
         [](Scene &s) {
             return s.started.size() == 1 && s.started.first().arguments.contains(helpPagePath());
         }},
        {"Intro on OK", QStringLiteral("Intro"), Start::About, {enter}, {}, {},
         [](Scene &s) { return !s.display.isViewable(s.about) && !windowInstance<Form4>().isLoaded() && s.shown<Form2>(); }},
        {"Intro on Cerra", QStringLiteral("Intro"), Start::Browser, {tab, tab, tab, tab, tab, tab, enter}, {}, {},
         [](Scene &s) { return s.shown<Form2>() && !s.shown<frmDrag>(); }},
        {"Intro in Tipo de Archivo presses no button", QStringLiteral("Intro"), Start::Browser,
         {tab, tab, tab, tab, enter}, {}, {},
         [](Scene &s) {
             return s.shown<frmDrag>() && s.noBoxOpen() && !windowInstance<Form2>().isLoaded()
                 && browser().Text1->hasFocus() && s.exists(pictures.at(0).name);
         }},
        {"Intro on Borrar, Intro on Sí", QStringLiteral("Intro"), Start::Preview, {tab, tab, tab, tab, enter},
         {QStringLiteral("Eliminar Archivo")}, {enter},
         [](Scene &s) { return !s.exists(pictures.at(0).name) && s.exists(pictures.at(1).name); }},

        // Moving the focus; the frame marks the file list.
        {"Tab", QStringLiteral("Tab"), Start::Browser, {tab}, {}, {},
         [](Scene &) { return ringedByFocusFrame(browser().File1) && !ringedByFocusFrame(browser().Dir1); }},
        {"Mayús+Tab", QStringLiteral("Mayús+Tab"), Start::Browser, {tab, tab, QStringLiteral("shift+Tab")}, {}, {},
         [](Scene &) { return ringedByFocusFrame(browser().File1) && !ringedByFocusFrame(browser().Dir1); }},

        // The lists.
        {"Intro opens the highlighted folder", QStringLiteral("Intro"), Start::Browser,
         {tab, tab, QStringLiteral("Down"), enter, QStringLiteral("shift+Tab"), QStringLiteral("Down")}, {}, {},
         [](Scene &) { return previewShows(otherFolderColour); }},
        {"first Down shows the first file", QStringLiteral("↓"), Start::Browser, {tab, QStringLiteral("Down")}, {}, {},
         [](Scene &) { return previewShows(pictures.at(0).colour); }},
        {"Down steps to the next picture", QStringLiteral("↓"), Start::Preview, {QStringLiteral("Down")}, {}, {},
         [](Scene &) { return previewShows(pictures.at(1).colour); }},
        {"Up steps back", QStringLiteral("↑"), Start::Preview, {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Up")},
         {}, {}, [](Scene &) { return previewShows(pictures.at(1).colour); }},

        // The browser's access keys and the Yes/No box.
        {"Alt+C", QStringLiteral("Alt+C"), Start::Browser, {QStringLiteral("alt+c")}, {}, {},
         [](Scene &s) { return s.shown<Form2>() && !s.shown<frmDrag>(); }},
        {"Alt+B, S", QStringLiteral("S"), Start::Preview, {QStringLiteral("alt+b")},
         {QStringLiteral("Eliminar Archivo")}, {QStringLiteral("s")},
         [](Scene &s) { return !s.exists(pictures.at(0).name) && s.exists(pictures.at(1).name); }},
        {"Alt+B, Alt+S", QStringLiteral("Alt+S"), Start::Preview, {QStringLiteral("alt+b")},
         {QStringLiteral("Eliminar Archivo")}, {QStringLiteral("alt+s")},
         [](Scene &s) { return !s.exists(pictures.at(0).name); }},
        {"Alt+B, N", QStringLiteral("N"), Start::Preview, {QStringLiteral("alt+b")},
         {QStringLiteral("Eliminar Archivo")}, {QStringLiteral("n")},
         [](Scene &s) { return s.noBoxOpen() && s.exists(pictures.at(0).name); }},
        {"Alt+B, Alt+N", QStringLiteral("Alt+N"), Start::Preview, {QStringLiteral("alt+b")},
         {QStringLiteral("Eliminar Archivo")}, {QStringLiteral("alt+n")},
         [](Scene &s) { return s.noBoxOpen() && s.exists(pictures.at(0).name); }},
        {"Alt+B, Esc is ignored, Intro answers Sí", QStringLiteral("Alt+B"), Start::Preview, {QStringLiteral("alt+b")},
         {QStringLiteral("Eliminar Archivo")}, {QStringLiteral("Escape Return")},
         [](Scene &s) { return !s.exists(pictures.at(0).name); }},
        // Where no trash can be had, a second question, with No marked.
        {"no trash: Alt+B, S, Intro answers No", QStringLiteral("Intro"), Start::Preview, {QStringLiteral("alt+b")},
         {QStringLiteral("Eliminar Archivo"), QStringLiteral("Eliminar Archivo")}, {QStringLiteral("s"), enter},
         [](Scene &s) { return s.noBoxOpen() && s.exists(pictures.at(0).name) && previewShows(pictures.at(0).colour); },
         true},
        {"no trash: Alt+B, S, S deletes for good", QStringLiteral("S"), Start::Preview, {QStringLiteral("alt+b")},
         {QStringLiteral("Eliminar Archivo"), QStringLiteral("Eliminar Archivo")},
         {QStringLiteral("s"), QStringLiteral("s")},
         [](Scene &s) { return s.noBoxOpen() && !s.exists(pictures.at(0).name) && s.exists(pictures.at(1).name); },
         true},

        // The preview: Enter or Space on it, when it has the focus, is a click.
        {"Intro on the preview opens the full view", QStringLiteral("Intro"), Start::Preview, {tab, tab, enter},
         {}, {}, [](Scene &s) { return s.shown<Form1>() && windowInstance<Form1>().form()->isActiveWindow(); }},
        {"Espacio on the preview opens the full view", QStringLiteral("Espacio"), Start::Preview,
         {tab, tab, QStringLiteral("space")}, {}, {},
         [](Scene &s) { return s.shown<Form1>() && windowInstance<Form1>().form()->isActiveWindow(); }},

        // The full view.
        {"Esc closes the full view", QStringLiteral("Esc"), Start::FullView, {QStringLiteral("Escape")}, {}, {},
         [](Scene &s) {
             return !s.display.isViewable(s.fullView) && !windowInstance<Form1>().isLoaded() && s.shown<frmDrag>()
                 && previewShows(pictures.at(0).colour);
         }},
    };
    return cases;
}

// The keys the help page names: each run of <kbd> elements joined by "+".
QSet<QString> keysNamedByHelpPage()
{
    QFile file(helpPagePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString page = QString::fromUtf8(file.readAll());
    static const QRegularExpression run(QStringLiteral("<kbd>[^<]+</kbd>(?:\\+<kbd>[^<]+</kbd>)*"));
    static const QRegularExpression tag(QStringLiteral("</?kbd>"));
    QSet<QString> names;
    for (const QRegularExpressionMatch &m : run.globalMatch(page))
        names.insert(QString(m.captured()).replace(QStringLiteral("</kbd>+<kbd>"), QStringLiteral("+")).remove(tag));
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Input)

class TestDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X display (the xcb platform)");
        QVERIFY(m_display.isOpen());
    }

    void init()
    {
        QVERIFY(m_folder.isValid());
        m_path = QDir(m_folder.path()).canonicalPath();
        for (const Colours &p : pictures)
            QVERIFY(writeJpeg(m_path + QLatin1Char('/') + p.name, solid(p.colour)));
        m_previous = QDir::currentPath();
        QVERIFY(QDir(m_path).mkpath(QStringLiteral("otra")));
        QVERIFY(writeJpeg(m_path + QStringLiteral("/otra/d.jpg"), solid(otherFolderColour)));
        QDir::setCurrent(m_path);
        // Deleted files go to a trash of the test's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_userData.path()));
        m_registry = startProgramNotingLaunches(m_started);
        QTRY_VERIFY(windowInstance<Form2>().isVisible());
    }

    void cleanup()
    {
        setVolumeSource(nullptr);
        setProcessLauncher(nullptr);
        m_registry.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(m_previous);
        for (const Colours &p : pictures)
            QFile::remove(m_path + QLatin1Char('/') + p.name);
        QDir(m_path + QStringLiteral("/otra")).removeRecursively();
        for (const char *made : {"share", "Fotos"})
            QDir(m_path + QLatin1Char('/') + QLatin1String(made)).removeRecursively();
        QDir(m_userData.path() + QStringLiteral("/Trash")).removeRecursively();
    }

    void keysDoWhatTheHelpPageSays_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < keyCases().size(); ++i)
            QTest::newRow(keyCases().at(i).row) << i;
    }

    // Each key as the help page names it, pressed for real where the page
    // says, does what the page says.
    void keysDoWhatTheHelpPageSays()
    {
        QFETCH(int, index);
        const KeyCase &c = keyCases().at(index);
        Scene scene{m_display, m_path, {}};
        if (c.noTrash) // the user's data folder cannot be made: a file is in its way
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_path + QLatin1Char('/') + pictures.at(1).name + QStringLiteral("/datos")));
        goTo(c.start, scene);

        BoxAnswerer answers(m_display, c.answers, c.boxes);
        keys(c.input);
        QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        QStringList titles;
        for (const BoxAnswerer::Seen &box : std::as_const(answers.seen))
            titles << box.title;
        QCOMPARE(titles, c.boxes);
        QTRY_VERIFY2((scene.started = m_started, c.seen(scene)), c.row);
        QCOMPARE(answers.seen.size(), c.boxes.size()); // no box came up after the answers
    }

    // Every key the page names has its case above, and every case tests a key
    // the page names.
    void helpPageNamesTheTestedKeys()
    {
        QSet<QString> tested;
        for (const KeyCase &c : keyCases())
            tested.insert(c.key);
        const QSet<QString> named = keysNamedByHelpPage();
        QVERIFY2(!named.isEmpty(), qPrintable(helpPagePath()));
        QStringList namedList(named.begin(), named.end()), testedList(tested.begin(), tested.end());
        namedList.sort();
        testedList.sort();
        QCOMPARE(namedList, testedList);
    }

    // Tab goes round the browser and every control shows it has the focus:
    // what the display shows of it and around it differs from when another
    // control has the focus. The first step is the focus the window opens with.
    void focusMarkedOnEveryControl()
    {
        Scene scene{m_display, m_path, {}};
        goTo(Start::Browser, scene);
        const frmDrag &b = browser();
        const QList<QWidget *> order{b.Drive1, b.File1, b.Dir1, b.Image1, b.Text1, b.cmdBorrar, b.cmdCerrar};
        const QRect inForm = b.Drive1->parentWidget()->rect();
        const auto looks = [&] {
            QList<QImage> images;
            for (QWidget *control : order)
                images << screenImage(control->parentWidget(),
                                      control->geometry().adjusted(-3, -3, 3, 3).intersected(inForm));
            return images;
        };
        // looks[step][control], each taken when the display has settled.
        QList<QList<QImage>> seen;
        for (int step = 0; step <= order.size(); ++step) {
            QWidget *focused = order.at(step % order.size());
            if (step > 0)
                keys({QStringLiteral("Tab")});
            QTRY_VERIFY(focused->hasFocus());
            // Settled: the same twice running, with events handled in between.
            QList<QImage> before;
            QTRY_VERIFY([&] {
                const QList<QImage> now = looks();
                const bool settled = now == before;
                before = now;
                return settled;
            }());
            seen << before;
        }
        for (int c = 0; c < order.size(); ++c) {
            const QImage focused = seen.at(c).at(c), unfocused = seen.at(c + 1).at(c);
            int differing = 0;
            for (int y = 0; y < focused.height(); ++y)
                for (int x = 0; x < focused.width(); ++x)
                    differing += near(focused.pixelColor(x, y), unfocused.pixelColor(x, y), 40) ? 0 : 1;
            QVERIFY2(differing >= focused.width() + focused.height(),
                     qPrintable(QStringLiteral("%1: %2 pixels").arg(order.at(c)->metaObject()->className()).arg(differing)));
        }
    }

    void highlightPreviewAndDeletionAgree_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<int>("row"); // the file the person ends on

        QTest::newRow("click") << Input([] { clickOn(browser().File1->viewport(), rowSpot(1)); }) << 1;
        QTest::newRow("drag down") << Input([] {
            pressOnRow(0);
            dragTo(1);
            dragTo(2);
            release();
        }) << 2;
        QTest::newRow("drag up") << Input([] {
            pressOnRow(2);
            dragTo(0);
            release();
        }) << 0;
        QTest::newRow("Space") << tabThen({QStringLiteral("space")}) << 0;
        QTest::newRow("first Down") << tabThen({QStringLiteral("Down")}) << 0;
        QTest::newRow("Down Down Down Up")
            << tabThen({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Up")}) << 1;
        QTest::newRow("End") << tabThen({QStringLiteral("End")}) << 2;
        QTest::newRow("End, Home") << tabThen({QStringLiteral("End"), QStringLiteral("Home")}) << 0;
        QTest::newRow("Page Down") << tabThen({QStringLiteral("Next")}) << 2;
        QTest::newRow("typed letter") << tabThen({QStringLiteral("c")}) << 2;
        QTest::newRow("click, then Ctrl+click") << Input([] {
            clickOn(browser().File1->viewport(), rowSpot(1));
            xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"), QStringLiteral("1"),
                     QStringLiteral("keyup"), QStringLiteral("ctrl")});
        }) << 1;
    }

    // What the person highlights is what the preview shows and what "&Borrar"
    // deletes.
    void highlightPreviewAndDeletionAgree()
    {
        QFETCH(Input, input);
        QFETCH(int, row);

        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(browser().isVisible() && browser().form()->windowHandle()->isExposed());
        QTRY_VERIFY(browser().Drive1->hasFocus());
        FileListBox *files = browser().File1;
        QCOMPARE(files->count(), 3);

        input();

        QTRY_COMPARE(highlightedRow(), row);

        // The preview on the screen.
        PictureBox *preview = browser().Image1;
        QTRY_VERIFY2(near(pixelOnScreen(preview, QPoint(20, 20)), pictures.at(row).colour),
                     qPrintable(pixelOnScreen(preview, QPoint(20, 20)).name()));

        // "&Borrar" by its access key, "Sí" by Enter, its default.
        BoxAnswerer answers(m_display, {QStringLiteral("Return")}, {QStringLiteral("Eliminar Archivo")});
        keys({QStringLiteral("alt+b")});
        QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        QTRY_VERIFY(!QFile::exists(m_path + QLatin1Char('/') + pictures.at(row).name));
        for (int other = 0; other < pictures.size(); ++other) {
            if (other != row)
                QVERIFY2(QFile::exists(m_path + QLatin1Char('/') + pictures.at(other).name),
                         qPrintable(pictures.at(other).name));
        }
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().title, QStringLiteral("Eliminar Archivo"));
    }

    void openedOnAFile_data()
    {
        QTest::addColumn<QString>("argument"); // relative to the pictures' folder
        QTest::addColumn<int>("row");          // highlighted; -1 for none
        QTest::addColumn<QColor>("preview");   // invalid: the preview stays empty
        QTest::addColumn<QString>("box");      // the title of the one box; empty for none

        QTest::newRow("a picture") << pictures.at(1).name << 1 << pictures.at(1).colour << QString();
        QTest::newRow("in another folder") << QStringLiteral("otra/d.jpg") << 0 << otherFolderColour << QString();
        QTest::newRow("not a picture") << QStringLiteral("notas.txt") << 3 << QColor()
                                       << QStringLiteral("Error de Carga de Imagen");
        QTest::newRow("missing") << QStringLiteral("nada.jpg") << -1 << QColor() << QString();
    }

    // Opened on a file, as the desktop's "Open with" does: the browser shows
    // the file's folder with its name highlighted and the picture in the
    // preview, or the box a click on it brings; "Cerra" goes back to the
    // main menu.
    void openedOnAFile()
    {
        QFETCH(QString, argument);
        QFETCH(int, row);
        QFETCH(QColor, preview);
        QFETCH(QString, box);
        QVERIFY(writeNativeFile(m_path + QStringLiteral("/notas.txt"), "hola"));
        const auto removeText = qScopeGuard([this] { QFile::remove(m_path + QStringLiteral("/notas.txt")); });
        // The start of init() gives way to one with the file.
        m_registry.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BoxAnswerer answers(m_display, box.isEmpty() ? QStringList() : QStringList{QStringLiteral("Return")});
        m_registry = startProgramNotingLaunches(m_started, argument);
        QTRY_VERIFY(answers.done());

        QTRY_VERIFY(browser().isVisible() && browser().form()->windowHandle()->isExposed());
        QVERIFY2(!windowInstance<Form2>().isLoaded(), "the main menu stayed");
        QTRY_COMPARE(m_display.textProperty(browser().form(), "_NET_WM_NAME"), QStringLiteral("Lumenaro"));
        QTRY_COMPARE(highlightedRow(), row);
        const QColor expected = preview.isValid() ? preview : buttonFaceColour();
        QTRY_VERIFY2(previewShows(expected), qPrintable(QStringLiteral("the preview shows %1, not %2")
                                                            .arg(pixelOnScreen(browser().Image1, QPoint(20, 20)).name(),
                                                                 expected.name())));
        QCOMPARE(answers.seen.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty())
            QCOMPARE(answers.seen.first().title, box);

        clickOn(browser().cmdCerrar);
        QTRY_VERIFY(!browser().isLoaded());
        Form2 &menu = windowInstance<Form2>();
        QTRY_VERIFY2(menu.isVisible() && menu.form()->windowHandle()->isExposed(),
                     "\"Cerra\" did not bring the main menu back");
        QTRY_COMPARE(m_display.textProperty(menu.form(), "_NET_WM_NAME"), QStringLiteral("Menu Principal"));
    }

    // Every window and message box carries exactly its caption; the untitled
    // full view has an empty one.
    void captionsAsDefined()
    {
        Form2 &menu = windowInstance<Form2>();
        QTRY_COMPARE(m_display.textProperty(menu.form(), "_NET_WM_NAME"), QStringLiteral("Menu Principal"));
        QVERIFY(m_display.textProperty(menu.form(), "WM_CLASS").contains(QStringLiteral("lumenaro"), Qt::CaseInsensitive));

        clickOn(menu.cmdAyuda);
        QTRY_VERIFY(windowInstance<Form4>().isVisible());
        QTRY_COMPARE(m_display.textProperty(windowInstance<Form4>().form(), "_NET_WM_NAME"), QStringLiteral("Acerca de..."));
        QCOMPARE(m_display.textProperty(windowInstance<Form4>().form(), "WM_NAME"), QStringLiteral("Acerca de..."));
        unloadWindow<Form4>();

        clickOn(menu.cmdInicio);
        QTRY_VERIFY(browser().isVisible());
        QTRY_COMPARE(m_display.textProperty(browser().form(), "_NET_WM_NAME"), QStringLiteral("Lumenaro"));

        // A file of no picture format, then the full view.
        QVERIFY(writeNativeFile(m_path + QStringLiteral("/d.txt"), "hola"));
        browser().File1->refresh();
        {
            BoxAnswerer answers(m_display, {QStringLiteral("Return")}, {QStringLiteral("Error de Carga de Imagen")});
            clickOn(browser().File1->viewport(), rowSpot(3));
            QVERIFY2(answers.answered(), qPrintable(answers.fault()));
            QCOMPARE(answers.seen.first().title, QStringLiteral("Error de Carga de Imagen"));
        }
        QFile::remove(m_path + QStringLiteral("/d.txt"));
        clickOn(browser().File1->viewport(), rowSpot(0));
        QTRY_VERIFY(!browser().Image1->pictureSize().isEmpty());
        clickOn(browser().Image1, QPoint(20, 20));
        QTRY_VERIFY(windowInstance<Form1>().isVisible());
        QWidget *fullView = windowInstance<Form1>().form();
        QTRY_COMPARE(m_display.textProperty(fullView, "_NET_WM_NAME"), QLatin1String(""));
        QCOMPARE(m_display.textProperty(fullView, "WM_NAME"), QLatin1String(""));
        clickOn(fullView, QPoint(50, 50));
        QTRY_VERIFY(!windowInstance<Form1>().isLoaded());

        // A box without a title of its own: the application's.
        QVERIFY(QFile::remove(m_path + QStringLiteral("/a.jpg")));
        {
            BoxAnswerer answers(m_display, {QStringLiteral("Return")}, {QStringLiteral("Lumenaro2.0")});
            clickOn(browser().Image1, QPoint(20, 20));
            QVERIFY2(answers.answered(), qPrintable(answers.fault()));
            QCOMPARE(answers.seen.first().title, QStringLiteral("Lumenaro2.0"));
        }

        // Leaving the program asks under its own title.
        clickOn(browser().cmdCerrar);
        QTRY_VERIFY(windowInstance<Form2>().isVisible());
        {
            BoxAnswerer answers(m_display, {QStringLiteral("Escape")}, {QStringLiteral("Salir del Programa")});
            clickOn(windowInstance<Form2>().cmdSalir);
            QVERIFY2(answers.answered(), qPrintable(answers.fault()));
            QCOMPARE(answers.seen.first().title, QStringLiteral("Salir del Programa"));
        }
    }

    // A deletion reaches the file that was listed and shown, whatever its
    // path names by the time the person answers: another user who owns the
    // browsed folder's parent swaps the folder for a link to the person's
    // own photos, or renames the shown file away and another into its name.
    void deletionReachesTheFileShown_data()
    {
        QTest::addColumn<QString>("when");  // "question", "preview" or "offer"
        QTest::addColumn<bool>("renamed"); // files renamed rather than the folder swapped
        QTest::newRow("folder swapped while Eliminar Archivo is open") << QStringLiteral("question") << false;
        QTest::newRow("folder swapped after the preview") << QStringLiteral("preview") << false;
        QTest::newRow("folder swapped while the damaged picture is offered") << QStringLiteral("offer") << false;
        QTest::newRow("files renamed while Eliminar Archivo is open") << QStringLiteral("question") << true;
    }

    void deletionReachesTheFileShown()
    {
        QFETCH(QString, when);
        QFETCH(bool, renamed);
        const bool offer = when == QLatin1String("offer");
        const QString name = offer ? QStringLiteral("IMG_0001.jpg") : QStringLiteral("IMG_0001.bmp");
        // share/ is the other user's, with the folder the person browses;
        // Fotos/ is the person's own, with a picture of the same name.
        const QString share = m_path + QStringLiteral("/share"), pics = share + QStringLiteral("/pics");
        const QString fotos = m_path + QStringLiteral("/Fotos");
        const QColor blue(40, 40, 210), red(200, 40, 40), green(40, 170, 40);
        QVERIFY(QDir().mkpath(pics) && QDir().mkpath(fotos));
        if (offer)
            QVERIFY(writeNativeFile(pics + QLatin1Char('/') + name, jpegBytes(solid(blue)).left(700))); // damaged
        else
            QVERIFY(writeBmp(pics + QLatin1Char('/') + name, solid(blue)));
        QVERIFY(writeBmp(pics + QStringLiteral("/otra.bmp"), solid(green)));
        QVERIFY(writeJpeg(fotos + QLatin1Char('/') + name, solid(red)));
        const QByteArray shown = readAll(pics + QLatin1Char('/') + name);
        const QByteArray own = readAll(fotos + QLatin1Char('/') + name);
        const QByteArray other = readAll(pics + QStringLiteral("/otra.bmp"));
        const bool asAnotherUser = ::geteuid() == 0;
        if (asAnotherUser) {
            QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ExeGroup | QFileDevice::ExeOther));
            QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), share}), 0);
        }
        // The other user's doing, as that user where the test may be someone else.
        const auto asOwnerOfShare = [&](const QString &script) {
            QStringList command{QStringLiteral("sh"), QStringLiteral("-c"), script};
            if (asAnotherUser)
                command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups")} + command;
            QProcess process;
            process.setWorkingDirectory(share);
            process.start(asAnotherUser ? QStringLiteral("setpriv") : command.takeFirst(), command);
            QVERIFY(process.waitForFinished());
            QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        };
        const auto swap = [&] {
            if (renamed)
                asOwnerOfShare(QStringLiteral("mv pics/%1 pics/guardada && mv pics/otra.bmp pics/%1").arg(name));
            else
                asOwnerOfShare(QStringLiteral("mv pics pics.antes && ln -s '%1' pics").arg(fotos));
        };

        QDir::setCurrent(pics);
        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(browser().isVisible() && browser().form()->windowHandle()->isExposed());
        QTRY_COMPARE(browser().File1->count(), 2);
        BoxAnswerer answers(m_display, {QStringLiteral("Return"), QStringLiteral("Return")});
        if (offer) {
            answers.whileFirstBoxIsOpen = swap; // then "Aceptar"
            clickOn(browser().File1->viewport(), rowSpot(0));
        } else {
            clickOn(browser().File1->viewport(), rowSpot(0));
            QTRY_VERIFY(previewShows(blue));
            if (when == QLatin1String("preview"))
                swap();
            else
                answers.whileFirstBoxIsOpen = swap; // then "Sí"
            keys({QStringLiteral("alt+b")});
        }
        QTRY_VERIFY(!answers.seen.isEmpty() && !QApplication::activeModalWidget());
        QTRY_VERIFY(!QApplication::activeModalWidget());

        // The person's own picture is untouched whatever happened.
        QCOMPARE(readAll(fotos + QLatin1Char('/') + name), own);
        if (renamed) {
            // The file shown is no longer under its name: nothing is deleted,
            // and the person hears that the file shown is gone.
            QCOMPARE(readAll(pics + QStringLiteral("/guardada")), shown);
            QCOMPARE(readAll(pics + QLatin1Char('/') + name), other);
            QCOMPARE(answers.seen.size(), 2);
            QCOMPARE(answers.seen.at(1).title, QStringLiteral("Informacion de sistema"));
            QTRY_VERIFY(browser().Image1->pictureSize().isEmpty());
        } else {
            // The file shown went to the trash, from the folder it was in.
            QVERIFY(!QFile::exists(share + QStringLiteral("/pics.antes/") + name));
            QCOMPARE(readAll(m_userData.path() + QStringLiteral("/Trash/files/") + name), shown);
            QCOMPARE(answers.seen.size(), 1);
        }
    }

    // A drive chosen in "Unidad" goes away; Home and End on the closed list
    // choose it again: the drive message, and the list drops it.
    void driveGoneWhileListed_data()
    {
        QTest::addColumn<bool>("realMount");
        QTest::newRow("injected table") << false;
        QTest::newRow("bind mount under /media") << true;
    }

    void driveGoneWhileListed()
    {
        QFETCH(bool, realMount);
        QTemporaryDir source;
        const QString content = QDir(source.path()).canonicalPath();
        QVERIFY(writeJpeg(content + QStringLiteral("/foto.jpg"), solid(Qt::yellow)));
        QString mountPoint;
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(nativePath(mountPoint).constData(), MNT_DETACH);
            if (!mountPoint.isEmpty())
                QDir().rmdir(mountPoint);
        });
        if (realMount) {
            if (::geteuid() != 0)
                QSKIP("mounting a volume needs the superuser");
            mountPoint = QStringLiteral("/media/lumenaro-prueba-%1").arg(::getpid());
            QVERIFY(QDir().mkpath(mountPoint));
            if (::mount(nativePath(content).constData(), nativePath(mountPoint).constData(), nullptr, MS_BIND, nullptr) != 0)
                QSKIP("bind mounts are not allowed here");
            mounted = true;
        } else {
            mountPoint = content;
            auto present = std::make_shared<bool>(true);
            m_present = present;
            setVolumeSource([mountPoint, present] {
                QList<Volume> list{{QStringLiteral("/"), QString()}};
                if (*present)
                    list.append({mountPoint, QStringLiteral("USB")});
                return list;
            });
        }

        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(browser().isVisible());
        QTRY_VERIFY(browser().Drive1->hasFocus());
        DriveListBox *drives = browser().Drive1;
        // The new volume is the last drive listed.
        keys({QStringLiteral("End")});
        QTRY_VERIFY2(pathIsWithin(browser().Dir1->path(), mountPoint), qPrintable(browser().Dir1->path()));
        const QString goneText = drives->drive();

        // Unmounted, and its mount point removed.
        if (realMount) {
            QCOMPARE(::umount2(nativePath(mountPoint).constData(), 0), 0);
            mounted = false;
            QVERIFY(QDir().rmdir(mountPoint));
        } else {
            *m_present.lock() = false;
            QVERIFY(QDir(content).removeRecursively());
        }

        BoxAnswerer answers(m_display, {QStringLiteral("Return")}, {QStringLiteral("Error de Unidad")});
        keys({QStringLiteral("Home")});
        QTRY_COMPARE(browser().Dir1->path(), m_path);
        keys({QStringLiteral("End")});
        QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        QCOMPARE(answers.seen.first().title, QStringLiteral("Error de Unidad"));
        QCOMPARE(answers.seen.first().text, QStringLiteral("La unidad especificada un esta preparada\n"
                                                           "inserte un disco en el drive  ")
                                                + goneText);
        QTRY_COMPARE(drives->drive(), driveText(driveOf(m_path)));
        QCOMPARE(browser().Dir1->path(), m_path);
        QCOMPARE(drives->findText(displayText(goneText)), -1);
    }

    // The startup window hands the keyboard to the main menu: Enter at once
    // opens the browser, without a click first; closing the about window
    // gives the keyboard back to the menu.
    void menuTakesTheKeyboardAtStart()
    {
        Form2 &menu = windowInstance<Form2>();
        QTRY_VERIFY(menu.form()->isActiveWindow());
        keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")});
        QTRY_VERIFY(windowInstance<Form4>().isVisible() && windowInstance<Form4>().form()->isActiveWindow());
        keys({QStringLiteral("Return")}); // "OK"
        QTRY_VERIFY(!windowInstance<Form4>().isLoaded());
        QTRY_VERIFY(menu.form()->isActiveWindow());
        keys({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("Return")});
        QTRY_VERIFY(browser().isVisible());
    }

    // After a message box closes, the keyboard is back in the window that
    // opened it, on the control that had it, and that window's keys work:
    // with no window manager here to hand it back, the X server would leave
    // the keyboard on the root window.
    void keyboardBackAfterABox_data()
    {
        QTest::addColumn<bool>("inBrowser");
        QTest::addColumn<QStringList>("opening");   // keys that open the box
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("next");      // keys for the window afterwards
        QTest::addColumn<Input>("nextDone");        // waits for what they do
        QTest::newRow("menu, Salir answered Cancelar")
            << false << QStringList{QStringLiteral("Tab"), QStringLiteral("Return")} << QStringLiteral("Escape")
            << QStringList{QStringLiteral("Tab"), QStringLiteral("Return")} // "Acerca de..."
            << Input([] { QTRY_VERIFY(windowInstance<Form4>().isVisible()); });
        QTest::newRow("browser, Borrar answered No")
            << true << QStringList{QStringLiteral("alt+b")} << QStringLiteral("alt+n")
            << QStringList{QStringLiteral("alt+c")}
            << Input([] { QTRY_VERIFY(!browser().isVisible()); });
    }

    void keyboardBackAfterABox()
    {
        QFETCH(bool, inBrowser);
        QFETCH(QStringList, opening);
        QFETCH(QString, answer);
        QFETCH(QStringList, next);
        QFETCH(Input, nextDone);

        Form2 &menu = windowInstance<Form2>();
        QTRY_VERIFY(menu.form()->isActiveWindow());
        QWidget *window = menu.form();
        if (inBrowser) {
            keys({QStringLiteral("Return")}); // "Inicial Secion"
            QTRY_VERIFY(browser().isVisible() && browser().form()->isActiveWindow());
            clickOn(browser().File1->viewport(), rowSpot(0));
            window = browser().form();
        }
        BoxAnswerer answers(m_display, {answer});
        QPointer<QWidget> focused; // the window's control that had the keyboard when the box opened
        answers.whileFirstBoxIsOpen = [&] { focused = window->focusWidget(); };
        keys(opening);
        QTRY_VERIFY(answers.done());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY2(m_display.inputFocus() == window->winId(),
                     qPrintable(QStringLiteral("the keyboard is on X window 0x%1, not on the window the box came from")
                                    .arg(m_display.inputFocus(), 0, 16)));
        QTRY_VERIFY(window->isActiveWindow());
        QVERIFY(focused);
        QCOMPARE(QApplication::focusWidget(), focused.data());
        keys(next);
        nextDone();
    }

    // A box is at least as wide as its title needs on a title bar, as
    // Windows sizes its boxes, also when its text is shorter than its title:
    // the caption in the font the window system gives titles, beside the
    // title bar's icon and close box (a line of that font each at least).
    void boxAsWideAsItsTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        QTest::newRow("Salir, its own text") << QStringLiteral("Salir del Programa")
                                             << QStringLiteral("¿Esta Ud Seguro que desea salir?") << int(MsgBox::OkCancel);
        QTest::newRow("short text, Yes and No") << QStringLiteral("Eliminar Archivo") << QStringLiteral("¿?")
                                                << int(MsgBox::YesNo);
        QTest::newRow("long title, one button")
            << QStringLiteral("No se puede mover el archivo a la Papelera del escritorio") << QStringLiteral("Ok")
            << int(MsgBox::Exclamation);
    }

    void boxAsWideAsItsTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, flags);
        BoxAnswerer answers(m_display, {(flags & 0x0F) == MsgBox::YesNo ? QStringLiteral("n") : QStringLiteral("Escape")});
        int shown = 0;
        answers.whileFirstBoxIsOpen = [&] { shown = m_display.width(QApplication::activeModalWidget()->winId()); };
        messageBox(text, flags, title);
        QVERIFY(answers.done());
        QCOMPARE(answers.seen.first().title, title);
        const QFontMetrics font(QFontDatabase::systemFont(QFontDatabase::TitleFont));
        const int caption = font.horizontalAdvance(title);
        const int needed = caption + 2 * font.height();
        QVERIFY2(shown >= needed,
                 qPrintable(QStringLiteral("the box %1 is %2 pixels wide on the display, too narrow for its title, "
                                           "which needs %3: %4 for the caption in the title font and a line for "
                                           "the icon and for the close box")
                                .arg(title).arg(shown).arg(needed).arg(caption)));
    }

    // "Muestra Ayuda" where the opener fails (xdg-open exits 3 when no
    // program opens web pages): the person reads the launch error in a box
    // under the application's title, answers it, and the menu is as it was.
    void helpThatCannotOpenSaysSo()
    {
        const StandInOpener opener(QStringLiteral("exit 3"));
        QVERIFY(opener.isValid());
        setProcessLauncher(nullptr); // the real one

        Form2 &menu = windowInstance<Form2>();
        BoxAnswerer answers(m_display, {QStringLiteral("Return")}, {QStringLiteral("Lumenaro2.0")});
        clickOn(menu.cmdHelp);
        QVERIFY2(answers.answered(), qPrintable(answers.fault()));
        QCOMPARE(answers.seen.first().title, QStringLiteral("Lumenaro2.0"));
        QCOMPARE(answers.seen.first().text, QStringLiteral("Error 53: No se ha encontrado el archivo"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_display.isViewable(menu.form()->winId()));
        QVERIFY(!windowInstance<frmDrag>().isLoaded());
    }

    // Typed into "Tipo de Archivo", each key shows the folder as it is then:
    // a picture made between two keys is in the list the second one shows,
    // also after a key that found the folder unchanged.
    void filterKeysShowWhatChangedBetweenThem()
    {
        const QString made = m_path + QStringLiteral("/0nueva.jpg");
        const auto removeMade = qScopeGuard([&made] { QFile::remove(made); });
        Scene scene{m_display, m_path, {}};
        goTo(Start::Browser, scene);
        clickOn(browser().Text1);
        keys({QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), QStringLiteral("*.jpg")});
        QTRY_COMPARE(browser().Text1->text(), QStringLiteral("*.jpg"));
        keys({QStringLiteral("BackSpace")});
        QTRY_COMPARE(browser().Text1->text(), QStringLiteral("*.jp"));

        const QColor madeColour(240, 130, 20);
        QVERIFY(writeJpeg(made, solid(madeColour)));
        keys({QStringLiteral("g")});
        QTRY_COMPARE(browser().Text1->text(), QStringLiteral("*.jpg"));
        QTRY_COMPARE(browser().File1->count(), int(pictures.size()) + 1);
        clickOn(browser().File1->viewport(), rowSpot(0));
        QTRY_VERIFY(previewShows(madeColour));
    }

    // Qt's own texts are Spanish too: the filter box's context menu.
    void filterBoxMenuInSpanish()
    {
        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(browser().isVisible());
        pointerTo(browser().Text1, browser().Text1->rect().center());
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        for (const QString &expected : {QStringLiteral("Deshacer"), QStringLiteral("Copiar"), QStringLiteral("Pegar")})
            QVERIFY2(texts.contains(expected), qPrintable(texts.join(QLatin1String(", "))));
        keys({QStringLiteral("Escape")});
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

private:
    // Brings the program where a person starts, with the mouse and keys.
    void goTo(Start start, Scene &scene)
    {
        Form2 &menu = windowInstance<Form2>();
        QTRY_VERIFY(menu.isVisible() && menu.form()->windowHandle()->isExposed());
        // The menu takes the keyboard as the startup window goes.
        QTRY_VERIFY(menu.form()->isActiveWindow());
        QVERIFY(menu.cmdInicio->hasFocus());
        scene.menu = menu.form()->winId();
        switch (start) {
        case Start::Menu:
            return;
        case Start::About:
            clickOn(menu.cmdAyuda);
            QTRY_VERIFY(windowInstance<Form4>().isVisible() && windowInstance<Form4>().form()->isActiveWindow());
            QVERIFY(windowInstance<Form4>().Command1->hasFocus());
            scene.about = windowInstance<Form4>().form()->winId();
            return;
        default:
            break;
        }
        clickOn(menu.cmdInicio);
        QTRY_VERIFY(browser().isVisible() && browser().form()->windowHandle()->isExposed());
        QTRY_VERIFY(browser().Drive1->hasFocus());
        if (start == Start::Browser)
            return;
        keys({QStringLiteral("Tab"), QStringLiteral("Down")});
        QTRY_VERIFY(previewShows(pictures.at(0).colour));
        if (start == Start::Preview)
            return;
        clickOn(browser().Image1, QPoint(20, 20));
        QTRY_VERIFY(windowInstance<Form1>().isVisible());
        FormWidget *fullView = windowInstance<Form1>().form();
        // The full view takes the keyboard, in Qt and in the X server.
        QTRY_VERIFY(fullView->isActiveWindow());
        QTRY_COMPARE(m_display.inputFocus(), fullView->winId());
        scene.fullView = fullView->winId();
    }

    XServer m_display;
    QList<ProcessRequest> m_started;
    QTemporaryDir m_folder, m_userData;
    QString m_path, m_previous;
    std::unique_ptr<WindowRegistry> m_registry;
    std::weak_ptr<bool> m_present;
};

int main(int argc, char *argv[])
{
    ApplicationArguments arguments(argc, argv);
    QApplication app(arguments.count(), arguments.values());
    applyProjectRecord();
    TestDisplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_display.moc"
