// SPDX-License-Identifier: GPL-3.0-or-later
// The program under the Wayland compositors of the two most used desktops,
// GNOME's mutter and KDE's KWin, headless, driven by real input through the
// compositor and read back from the Wayland protocol:
// - input: the compositor's own remote input (mutter's remote desktop D-Bus
//   interface, KWin's fake input protocol), through the tests' input helper
//   for it (tests/wayland/input-*), which the test starts from
//   LUMENARO_INPUT;
// - what the program asked of the compositor and what the compositor
//   answered: the program's protocol traffic (WAYLAND_DEBUG=client) in the
//   file LUMENARO_PROTOCOL_LOG: each window's title, its parent, its minimum
//   and maximum sizes, full screen and maximized, the sizes the compositor
//   configured and the decoration mode it chose.
// tests/wayland/desktop.sh starts the compositor (LUMENARO_DESKTOP: mutter or
// kwin), then this program on Qt's wayland platform.
#include "support/browsersandbox.h"
#include "support/displayfixtures.h"
#include "support/picturefixtures.h"

#include "app/form2.h"
#include "app/form3.h"
#include "app/form4.h"
#include "app/program.h"
#include "browser/form1.h"
#include "browser/frmdrag.h"
#include "platform/controls/controls.h"
#include "platform/controls/drivelistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/process.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/windowtitle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

QString desktop()
{
    return qEnvironmentVariable("LUMENARO_DESKTOP");
}

// --- The protocol -------------------------------------------------------------

// A top-level window as the program's protocol traffic tells it.
struct Toplevel
{
    QString id; // the protocol object's, reused once the window is gone
    bool alive = true;
    std::optional<QString> title; // none while the program never set one
    QString parent;               // the toplevel it belongs to, if any
    QString appId;
    QSize minSize, maxSize;       // 0 for no bound
    QSize configured;             // the compositor's last configure: 0 leaves the size to the program
    bool fullScreenAsked = false;
    bool maximizeAsked = false;
    int decorationMode = 0; // 1 drawn by the program, 2 by the compositor, 0 never negotiated
    QString surface;        // its wl_surface
};

class Protocol
{
public:
    // Reads what the log has gained since the last reading.
    void update()
    {
        if (!m_file.isOpen()) {
            m_file.setFileName(qEnvironmentVariable("LUMENARO_PROTOCOL_LOG"));
            if (!m_file.open(QIODevice::ReadOnly))
                return;
        }
        m_pending += m_file.readAll();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            parse(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QList<Toplevel> alive()
    {
        update();
        QList<Toplevel> found;
        for (const Toplevel &t : std::as_const(m_toplevels))
            if (t.alive)
                found << t;
        return found;
    }

    std::optional<Toplevel> titled(const QString &title)
    {
        for (const Toplevel &t : alive())
            if (t.title == title)
                return t;
        return std::nullopt;
    }

    std::optional<Toplevel> untitled()
    {
        for (const Toplevel &t : alive())
            if (!t.title || t.title->isEmpty())
                return t;
        return std::nullopt;
    }

    std::optional<Toplevel> byId(const QString &id)
    {
        update();
        const auto it = m_toplevels.constFind(id);
        return it != m_toplevels.cend() && it->alive ? std::optional<Toplevel>(*it) : std::nullopt;
    }

    // Whether the compositor gave the keyboard to a toplevel (and has not
    // taken it back).
    bool hasKeyboard(const Toplevel &toplevel)
    {
        update();
        return !m_keyboardSurface.isEmpty() && m_keyboardSurface == toplevel.surface;
    }

    // Where the compositor last put the pointer: the surface it is over and
    // the point of that surface.
    std::optional<std::pair<QString, QPointF>> pointer()
    {
        update();
        if (m_pointerSurface.isEmpty())
            return std::nullopt;
        return std::pair{m_pointerSurface, m_pointerAt};
    }

    bool decorationManagerOffered()
    {
        update();
        return m_decorationManager;
    }

private:
    void parse(const QString &line)
    {
        static const QRegularExpression created(
            QStringLiteral(R"(-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\))"));
        static const QRegularExpression request(QStringLiteral(R"(-> xdg_toplevel@(\d+)\.(\w+)\((.*)\)$)"));
        static const QRegularExpression configure(QStringLiteral(R"(\] +xdg_toplevel@(\d+)\.configure\((\d+), (\d+),)"));
        static const QRegularExpression decoration(QStringLiteral(
            R"(get_toplevel_decoration\(new id zxdg_toplevel_decoration_v1@(\d+), xdg_toplevel@(\d+)\))"));
        static const QRegularExpression decorationMode(
            QStringLiteral(R"(\] +zxdg_toplevel_decoration_v1@(\d+)\.configure\((\d+)\))"));
        static const QRegularExpression xdgSurface(
            QStringLiteral(R"(get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))"));
        static const QRegularExpression keyboardEnter(QStringLiteral(R"(\] +wl_keyboard@\d+\.enter\(\d+, wl_surface@(\d+),)"));
        static const QRegularExpression keyboardLeave(QStringLiteral(R"(\] +wl_keyboard@\d+\.leave\(\d+, )"));
        static const QRegularExpression pointerEnter(
            QStringLiteral(R"(\] +wl_pointer@\d+\.enter\(\d+, wl_surface@(\d+), (-?[\d.]+), (-?[\d.]+)\))"));
        static const QRegularExpression pointerLeave(QStringLiteral(R"(\] +wl_pointer@\d+\.leave\()"));
        static const QRegularExpression pointerMotion(
            QStringLiteral(R"(\] +wl_pointer@\d+\.motion\(\d+, (-?[\d.]+), (-?[\d.]+)\))"));
        static const QRegularExpression size(QStringLiteral(R"((\d+), (\d+))"));
        static const QRegularExpression parentOf(QStringLiteral(R"(xdg_toplevel@(\d+))"));
        if (line.contains(QLatin1String("wl_registry@")) && line.contains(QLatin1String("\"zxdg_decoration_manager_v1\"")))
            m_decorationManager = true;
        QRegularExpressionMatch m;
        if ((m = pointerEnter.match(line)).hasMatch()) {
            m_pointerSurface = m.captured(1);
            m_pointerAt = QPointF(m.captured(2).toDouble(), m.captured(3).toDouble());
        } else if ((m = pointerMotion.match(line)).hasMatch()) {
            m_pointerAt = QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
        } else if ((m = pointerLeave.match(line)).hasMatch()) {
            m_pointerSurface.clear();
        } else if ((m = xdgSurface.match(line)).hasMatch()) {
            m_surfaces.insert(m.captured(1), m.captured(2));
        } else if ((m = keyboardEnter.match(line)).hasMatch()) {
            m_keyboardSurface = m.captured(1);
        } else if ((m = keyboardLeave.match(line)).hasMatch()) {
            m_keyboardSurface.clear();
        } else if ((m = created.match(line)).hasMatch()) {
            Toplevel t;
            t.id = m.captured(2);
            t.surface = m_surfaces.value(m.captured(1));
            m_toplevels.insert(t.id, t);
        } else if ((m = request.match(line)).hasMatch()) {
            auto it = m_toplevels.find(m.captured(1));
            if (it == m_toplevels.end())
                return;
            const QString name = m.captured(2), arguments = m.captured(3);
            if (name == QLatin1String("set_title")) {
                // A quoted string; the log shows it as the program gave it.
                it->title = arguments.mid(1, arguments.size() - 2);
            } else if (name == QLatin1String("set_app_id")) {
                it->appId = arguments.mid(1, arguments.size() - 2);
            } else if (name == QLatin1String("set_parent")) {
                const QRegularExpressionMatch p = parentOf.match(arguments);
                it->parent = p.hasMatch() ? p.captured(1) : QString();
            } else if (name == QLatin1String("set_min_size") || name == QLatin1String("set_max_size")) {
                const QRegularExpressionMatch s = size.match(arguments);
                (name == QLatin1String("set_min_size") ? it->minSize : it->maxSize)
                    = QSize(s.captured(1).toInt(), s.captured(2).toInt());
            } else if (name == QLatin1String("set_fullscreen")) {
                it->fullScreenAsked = true;
            } else if (name == QLatin1String("unset_fullscreen")) {
                it->fullScreenAsked = false;
            } else if (name == QLatin1String("set_maximized")) {
                it->maximizeAsked = true;
            } else if (name == QLatin1String("unset_maximized")) {
                it->maximizeAsked = false;
            } else if (name == QLatin1String("destroy")) {
                it->alive = false;
            }
        } else if ((m = configure.match(line)).hasMatch()) {
            auto it = m_toplevels.find(m.captured(1));
            if (it != m_toplevels.end())
                it->configured = QSize(m.captured(2).toInt(), m.captured(3).toInt());
        } else if ((m = decoration.match(line)).hasMatch()) {
            m_decorations.insert(m.captured(1), m.captured(2));
        } else if ((m = decorationMode.match(line)).hasMatch()) {
            auto it = m_toplevels.find(m_decorations.value(m.captured(1)));
            if (it != m_toplevels.end())
                it->decorationMode = m.captured(2).toInt();
        }
    }

    QFile m_file;
    QByteArray m_pending;
    QHash<QString, Toplevel> m_toplevels;
    QHash<QString, QString> m_decorations; // decoration object -> toplevel
    QHash<QString, QString> m_surfaces;    // xdg_surface -> wl_surface
    QString m_keyboardSurface;
    QString m_pointerSurface;
    QPointF m_pointerAt;
    bool m_decorationManager = false;
};

Protocol protocol;

// --- Input --------------------------------------------------------------------

// The keys the tests press, by their names, as Linux input codes.
int keyCode(const QString &name)
{
    static const QHash<QString, int> codes{
        {QStringLiteral("Escape"), 1},     {QStringLiteral("Tab"), 15},    {QStringLiteral("Return"), 28},
        {QStringLiteral("ctrl"), 29},      {QStringLiteral("a"), 30},      {QStringLiteral("s"), 31},
        {QStringLiteral("shift"), 42},     {QStringLiteral("c"), 46},      {QStringLiteral("b"), 48},
        {QStringLiteral("n"), 49},         {QStringLiteral("alt"), 56},    {QStringLiteral("space"), 57},
        {QStringLiteral("Up"), 103},       {QStringLiteral("Prior"), 104}, {QStringLiteral("End"), 107},
        {QStringLiteral("Down"), 108},     {QStringLiteral("super"), 125},
    };
    return codes.value(name, -1);
}

// The input helper: one command a line, each answered once the compositor
// has taken it.
class Input
{
public:
    bool start()
    {
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), qEnvironmentVariable("LUMENARO_INPUT")});
        return m_helper.waitForStarted(10000) && answer() == "ready";
    }

    QByteArray send(const QByteArray &command)
    {
        m_helper.write(command + '\n');
        return answer();
    }

    // The lines a command prints before its "ok"; none if it fails.
    QList<QByteArray> query(const QByteArray &command)
    {
        m_helper.write(command + '\n');
        QList<QByteArray> lines;
        for (QByteArray line = answer(); line != "ok"; line = answer()) {
            if (!line.startsWith("window ")) {
                qWarning("%s: %s", command.constData(), line.constData());
                return {};
            }
            lines << line;
        }
        return lines;
    }

    // The helper ends once its input closes.
    void stop()
    {
        m_helper.closeWriteChannel();
        if (!m_helper.waitForFinished(10000))
            m_helper.kill();
    }

private:
    QByteArray answer()
    {
        while (!m_helper.canReadLine())
            if (!m_helper.waitForReadyRead(10000))
                return "no answer from the input helper";
        return m_helper.readLine().trimmed();
    }

    QProcess m_helper;
};

Input input;

void sendInput(const QByteArray &command)
{
    const QByteArray answer = input.send(command);
    QVERIFY2(answer == "ok", qPrintable(QString::fromUtf8(command + ": " + answer)));
}

// A window of the program as KWin has it (its window management protocol,
// the one Plasma's task manager reads): its title, its frame on the output,
// title bar included, and what its title bar offers.
struct ShownWindow
{
    QString title;
    QRect frame;
    uint state = 0;
    bool has(uint flag) const { return state & flag; }
};

// The protocol's state flags.
enum : uint {
    Active = 1u << 0,
    Maximized = 1u << 2,
    FullScreen = 1u << 3,
    Closeable = 1u << 8,
    Minimizable = 1u << 9,
    Maximizable = 1u << 10,
    Resizable = 1u << 16,
};

QList<ShownWindow> shownWindows()
{
    QList<ShownWindow> found;
    static const QRegularExpression line(QStringLiteral(R"(^window (\d+) ([0-9a-f]+) (-?\d+) (-?\d+) (\d+) (\d+) ?(.*)$)"));
    for (const QByteArray &text : input.query("windows")) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(text));
        if (!m.hasMatch() || m.captured(1).toLongLong() != QCoreApplication::applicationPid())
            continue;
        found << ShownWindow{m.captured(7),
                             QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()),
                             m.captured(2).toUInt(nullptr, 16)};
    }
    return found;
}

std::optional<ShownWindow> shownWindow(const QString &title)
{
    for (const ShownWindow &w : shownWindows())
        if (w.title == title)
            return w;
    return std::nullopt;
}

bool onKWin()
{
    return desktop() == QLatin1String("kwin");
}

// What KWin shows of an area of the output, or a null image.
QImage shownAt(QRect area)
{
    QProcess shot;
    shot.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), qEnvironmentVariable("LUMENARO_SCREENSHOT")
                                               + QStringLiteral(" %1 %2 %3 %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())});
    if (!shot.waitForFinished(10000) || shot.exitCode() != 0) {
        qWarning("screenshot: %s", shot.readAllStandardError().constData());
        return {};
    }
    const QByteArray out = shot.readAllStandardOutput();
    const qsizetype header = out.indexOf('\n');
    const QList<QByteArray> numbers = out.left(header).split(' ');
    if (header < 0 || numbers.size() != 4)
        return {};
    const int width = numbers.at(0).toInt(), height = numbers.at(1).toInt(), stride = numbers.at(2).toInt();
    if (out.size() - header - 1 < qsizetype(stride) * height)
        return {};
    return QImage(reinterpret_cast<const uchar *>(out.constData() + header + 1), width, height, stride,
                  QImage::Format(numbers.at(3).toInt()))
        .copy();
}

QColor shownColourAt(QPoint point)
{
    const QImage image = shownAt(QRect(point, QSize(1, 1)));
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// Keys by their names ("Tab", "alt+b"), pressed and released in order.
void keysNow(const QStringList &names)
{
    for (const QString &name : names) {
        const QStringList parts = name.split(QLatin1Char('+'));
        for (const QString &part : parts)
            QVERIFY2(keyCode(part) > 0, qPrintable(part));
        for (const QString &part : parts)
            sendInput("key " + QByteArray::number(keyCode(part)) + " 1");
        for (qsizetype i = parts.size() - 1; i >= 0; --i)
            sendInput("key " + QByteArray::number(keyCode(parts.at(i))) + " 0");
    }
}

// Whether a window has the keyboard: the compositor gave the keyboard to
// the toplevel that the protocol shows with the window's title, and the
// program has the window active.
bool hasKeyboard(QWidget *window)
{
    if (!window->isActiveWindow())
        return false;
    const std::optional<Toplevel> toplevel = window->windowTitle().isEmpty()
                                                 ? protocol.untitled()
                                                 : protocol.titled(window->windowTitle());
    return toplevel && protocol.hasKeyboard(*toplevel);
}

// Keys for a window, once it has the keyboard, as a person waits to see it.
void keys(QWidget *window, const QStringList &names)
{
    QTRY_VERIFY(hasKeyboard(window->window()));
    keysNow(names);
}

// Tab until a widget has the focus, as a person does: one Tab at a time,
// each once the focus has moved on from the last.
void tabTo(QWidget *widget)
{
    for (int i = 0; i < 12 && !widget->hasFocus(); ++i) {
        QWidget *before = QApplication::focusWidget();
        keys(widget->window(), {QStringLiteral("Tab")});
        QTRY_VERIFY(QApplication::focusWidget() != before);
    }
    QVERIFY(widget->hasFocus());
}

// Whether a window (or, watching the application, any window) has seen a
// Shift key released since it was made.
class ShiftSeen : public QObject
{
public:
    explicit ShiftSeen(QObject *receiver) { receiver->installEventFilter(this); }
    explicit ShiftSeen(QWidget *window)
        : ShiftSeen(window->windowHandle())
    {
    }
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Shift)
            seen = true;
        return false;
    }
};

// The compositor's own shortcut to maximize the window that has the
// keyboard (Super+Up on GNOME, Meta+Page Up on KDE), pressed for a window;
// returns once the compositor has dealt with it: a Shift pressed after it
// has come to the window.
void compositorMaximize(QWidget *window)
{
    keys(window, {desktop() == QLatin1String("kwin") ? QStringLiteral("super+Prior") : QStringLiteral("super+Up")});
    ShiftSeen shift(window);
    keysNow({QStringLiteral("shift")});
    QTRY_VERIFY(shift.seen);
}

// Returns once the program has had all that the compositor sent before now:
// a Shift pressed now has come to the window with the keyboard.
bool settle()
{
    ShiftSeen shift(qApp);
    keysNow({QStringLiteral("shift")});
    return QTest::qWaitFor([&] { return shift.seen; });
}

bool movePointer(QPoint to)
{
    return input.send("move " + QByteArray::number(to.x()) + ' ' + QByteArray::number(to.y())) == "ok" && settle();
}

// Where a window's content lies on the output, as the pointer finds it: a
// Wayland program is not told where its windows are, but the compositor
// tells it where the pointer is over them. The pointer tries the point
// where the window was last found, the output's centre, then points all
// over the output, closer together than the window is small.
QHash<QString, QPoint> lastOrigins;

std::optional<QPoint> contentOrigin(QWidget *window)
{
    const std::optional<Toplevel> toplevel = window->windowTitle().isEmpty()
                                                 ? protocol.untitled()
                                                 : protocol.titled(window->windowTitle());
    if (!toplevel)
        return std::nullopt;
    const QMargins margins = window->windowHandle()->frameMargins();
    const QSize output = QGuiApplication::primaryScreen()->geometry().size();
    QList<QPoint> tries;
    if (lastOrigins.contains(window->windowTitle()))
        tries << lastOrigins.value(window->windowTitle()) + window->rect().center();
    tries << QPoint(output.width() / 2, output.height() / 2);
    const int stepX = std::max(20, window->width() / 2), stepY = std::max(20, window->height() / 2);
    for (int y = stepY / 2; y < output.height(); y += stepY)
        for (int x = stepX / 2; x < output.width(); x += stepX)
            tries << QPoint(x, y);
    for (const QPoint &at : std::as_const(tries)) {
        if (!movePointer(at))
            return std::nullopt;
        const auto on = protocol.pointer();
        if (!on || on->first != toplevel->surface)
            continue;
        const QPoint surfaceOrigin = at - on->second.toPoint();
        const QPoint origin = surfaceOrigin + QPoint(margins.left(), margins.top());
        // Over the window's content, not its title bar or border.
        if (!QRect(origin, window->size()).contains(at))
            continue;
        lastOrigins.insert(window->windowTitle(), origin);
        return origin;
    }
    return std::nullopt;
}

// A click of the seat's pointer on a point of a widget.
void clickOn(QWidget *widget, QPoint point)
{
    const std::optional<QPoint> origin = contentOrigin(widget->window());
    QVERIFY2(origin.has_value(), qPrintable(QStringLiteral("the pointer never came over \"%1\"").arg(widget->window()->windowTitle())));
    // Where the pointer must be on the window's surface, title bar included.
    QWidget *window = widget->window();
    const QMargins margins = window->windowHandle()->frameMargins();
    const QPoint wanted = widget->mapTo(window, point) + QPoint(margins.left(), margins.top());
    QVERIFY2(movePointer(*origin + widget->mapTo(window, point)), "the pointer did not move");
    const auto on = protocol.pointer();
    QVERIFY2(on.has_value(), "the pointer is over no window of the program");
    const QPoint missedBy = wanted - on->second.toPoint();
    QVERIFY2(missedBy.manhattanLength() <= 1,
             qPrintable(QStringLiteral("the pointer is %1,%2 pixels off").arg(missedBy.x()).arg(missedBy.y())));
    sendInput("button 272 1");
    sendInput("button 272 0");
}

void clickOn(QWidget *widget)
{
    clickOn(widget, widget->rect().center());
}

// Answers the message boxes that come up, with real keys, in order, once the
// box has the keyboard; notes each one as the protocol has it.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QStringList answers)
        : m_answers(std::move(answers))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(30);
    }

    QList<Toplevel> boxes;
    QList<QSize> shownSizes; // the size of the box the program shows
    QList<ShownWindow> shown; // the box as KWin has it
    QList<int> frameWidths;   // its width with the title bar Qt draws, if any
    bool done() const { return m_answers.isEmpty(); }

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last || m_answers.isEmpty() || !hasKeyboard(box))
            return;
        m_last = box;
        boxes << *protocol.titled(box->windowTitle());
        shownSizes << box->size();
        frameWidths << box->frameGeometry().width();
        if (onKWin())
            shown << shownWindow(box->windowTitle()).value_or(ShownWindow());
        keysNow(m_answers.takeFirst().split(QLatin1Char(' ')));
    }

    QStringList m_answers;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

const QList<Colours> &pictures = displayPictures();

} // namespace

class TestDesktops : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || desktop().isEmpty())
            QSKIP("needs a desktop's compositor (tests/wayland/desktop.sh starts one)");
        QVERIFY2(input.start(), "the input helper did not start");
        QVERIFY(m_folder.isValid());
        m_path = QDir(m_folder.path()).canonicalPath();
    }

    void cleanupTestCase() { input.stop(); }

    void init()
    {
        for (const Colours &p : pictures)
            QVERIFY(writeJpeg(m_path + QLatin1Char('/') + p.name, solid(p.colour)));
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_path);
        m_registry = startProgramNotingLaunches(m_started);
        QTRY_VERIFY(protocol.titled(QStringLiteral("Menu Principal")).has_value());
        QTRY_VERIFY(hasKeyboard(windowInstance<Form2>().form()));
    }

    void cleanup()
    {
        setProcessLauncher(nullptr);
        m_registry.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(protocol.alive().isEmpty());
        QDir::setCurrent(m_previous);
        for (const Colours &p : pictures)
            QFile::remove(m_path + QLatin1Char('/') + p.name);
    }

    // Who draws the title bars: KWin draws its own (the program asks for
    // them through the decoration protocol and KWin agrees); mutter offers
    // no such protocol, and Qt draws them.
    void titleBarsByTheDesktop()
    {
        const Toplevel menu = *protocol.titled(QStringLiteral("Menu Principal"));
        QWindow *window = windowInstance<Form2>().form()->windowHandle();
        if (desktop() == QLatin1String("kwin")) {
            QVERIFY(protocol.decorationManagerOffered());
            QTRY_COMPARE(protocol.byId(menu.id)->decorationMode, 2);
            QCOMPARE(window->frameMargins(), QMargins());
        } else {
            QVERIFY(!protocol.decorationManagerOffered());
            QCOMPARE(menu.decorationMode, 0);
            QVERIFY2(window->frameMargins().top() > 0, "no title bar drawn by Qt");
        }
    }

    // Each window as defined, as the compositor is told: its caption; the
    // menu sizable; the about window and the boxes of fixed size (equal
    // minimum and maximum, which a compositor reads as not resizable, so
    // neither maximizable); each box a child of the window it speaks for.
    // On KDE, KWin's title bar offers what KWin reads from that.
    void windowsAsDefined()
    {
        Form2 &menu = windowInstance<Form2>();
        const Toplevel menuWindow = *protocol.titled(QStringLiteral("Menu Principal"));
        QVERIFY2(menuWindow.maxSize.isEmpty() || menuWindow.maxSize != menuWindow.minSize,
                 "the menu is sizable");
        if (onKWin()) {
            std::optional<ShownWindow> shown;
            QTRY_VERIFY((shown = shownWindow(QStringLiteral("Menu Principal"))).has_value());
            QVERIFY(shown->has(Closeable) && shown->has(Minimizable) && shown->has(Resizable));
        }

        tabTo(menu.cmdAyuda);
        keys(menu.form(), {QStringLiteral("space")});
        QTRY_VERIFY(protocol.titled(QStringLiteral("Acerca de...")).has_value());
        QTRY_VERIFY(hasKeyboard(windowInstance<Form4>().form()));
        const Toplevel about = *protocol.titled(QStringLiteral("Acerca de..."));
        const QSize aboutSize = windowInstance<Form4>().form()->size();
        QCOMPARE(about.minSize, aboutSize);
        QCOMPARE(about.maxSize, aboutSize);
        // Of fixed size, it is not maximized by the compositor either.
        compositorMaximize(windowInstance<Form4>().form());
        QVERIFY2(!(windowInstance<Form4>().form()->windowState() & Qt::WindowMaximized),
                 "the compositor maximized the about window");
        const QSize configured = protocol.titled(QStringLiteral("Acerca de..."))->configured;
        QVERIFY2(configured.isEmpty() || configured == aboutSize,
                 qPrintable(QStringLiteral("the about window configured to %1x%2").arg(configured.width()).arg(configured.height())));
        if (onKWin()) {
            std::optional<ShownWindow> shown;
            QTRY_VERIFY((shown = shownWindow(QStringLiteral("Acerca de..."))).has_value());
            QVERIFY2(!shown->has(Maximizable), "KWin offers to maximize the about window");
            QVERIFY2(!shown->has(Resizable), "KWin offers to resize the about window");
            QVERIFY(shown->has(Closeable));
        }
        keys(windowInstance<Form4>().form(), {QStringLiteral("Return")}); // "OK"
        QTRY_VERIFY(!protocol.titled(QStringLiteral("Acerca de...")).has_value());
        QTRY_VERIFY(hasKeyboard(menu.form()));

        tabTo(menu.cmdSalir);
        {
            BoxAnswerer answers({QStringLiteral("Escape")});
            keysNow({QStringLiteral("space")});
            QTRY_VERIFY(answers.done());
            const Toplevel box = answers.boxes.first();
            QCOMPARE(box.title, QStringLiteral("Salir del Programa"));
            QCOMPARE(box.parent, menuWindow.id);
            QCOMPARE(box.minSize, answers.shownSizes.first());
            QCOMPARE(box.maxSize, answers.shownSizes.first());
            if (!onKWin()) {
                // Qt's title bar centres the caption, in 14-pixel type, in
                // the whole bar, and shows it only left of the minimize,
                // maximize and close buttons (77 pixels from the right
                // edge): whole when the window is that much wider on each
                // side than the caption.
                QFont font = QGuiApplication::font();
                font.setPixelSize(14);
                const int needed = QFontMetrics(font).horizontalAdvance(QStringLiteral("Salir del Programa")) + 2 * 77;
                QVERIFY2(answers.frameWidths.first() >= needed,
                         qPrintable(QStringLiteral("the box is %1 pixels wide with its title bar, its caption needs %2")
                                        .arg(answers.frameWidths.first()).arg(needed)));
            }
            if (onKWin()) {
                const ShownWindow shown = answers.shown.first();
                QVERIFY2(!shown.has(Maximizable), "KWin offers to maximize the box");
                QVERIFY2(!shown.has(Resizable), "KWin offers to resize the box");
            }
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(hasKeyboard(menu.form()));
    }

    // The menu is sizable but not maximizable by its definition; a Wayland
    // client cannot say "not maximizable" (xdg-shell has no such hint), so
    // the compositor's own way to maximize a window (Super+Up on GNOME,
    // Meta+Page Up on KDE) maximizes it. Restored the same way, it is back
    // at its defined size.
    void menuMaximizedByTheCompositorComesBack()
    {
        Form2 &menu = windowInstance<Form2>();
        const QSize defined = menu.form()->size();
        compositorMaximize(menu.form());
        QTRY_VERIFY(menu.form()->windowState() & Qt::WindowMaximized);
        // The shortcut toggles what the compositor holds, which may reach
        // it after the client was told.
        if (onKWin())
            QTRY_VERIFY(shownWindow(QStringLiteral("Menu Principal"))->has(Maximized));
        keys(menu.form(), {onKWin() ? QStringLiteral("super+Prior") : QStringLiteral("super+Down")});
        QTRY_VERIFY(!(menu.form()->windowState() & Qt::WindowMaximized));
        QTRY_COMPARE(menu.form()->size(), defined);
        if (onKWin()) {
            QTRY_VERIFY(!shownWindow(QStringLiteral("Menu Principal"))->has(Maximized));
            QTRY_COMPARE(shownWindow(QStringLiteral("Menu Principal"))->frame.width(), defined.width());
        }
        // The keyboard is still the menu's.
        tabTo(menu.cmdSalir);
    }

    // The browser opens maximized over the whole output; a picture chosen
    // by keys is previewed, the full view, untitled, covers the output and
    // Esc closes it; "&Borrar" asks in a box of the browser, "No" keeps the file and
    // "Sí" deletes it; "&Cerrar" returns to the menu.
    void browserPreviewFullViewAndDeletion()
    {
        keys(windowInstance<Form2>().form(), {QStringLiteral("Return")});
        QTRY_VERIFY(protocol.titled(QStringLiteral("Lumenaro")).has_value());
        QTRY_VERIFY(hasKeyboard(browser().form()));
        const QSize output = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(output, QSize(1280, 1024));
        const Toplevel browserWindow = *protocol.titled(QStringLiteral("Lumenaro"));
        QVERIFY(browserWindow.maximizeAsked);
        QTRY_VERIFY(browser().form()->windowState() & Qt::WindowMaximized);
        if (onKWin()) {
            // KWin's title bar above the window's content, together the output.
            QTRY_COMPARE(shownWindow(QStringLiteral("Lumenaro")).value_or(ShownWindow()).frame, QRect(QPoint(), output));
            QVERIFY(shownWindow(QStringLiteral("Lumenaro"))->has(Maximized));
            QTRY_COMPARE(browser().form()->size(), output - QSize(0, shownWindow(QStringLiteral("Lumenaro"))->frame.height() - protocol.titled(QStringLiteral("Lumenaro"))->configured.height()));
            QCOMPARE(protocol.titled(QStringLiteral("Lumenaro"))->configured, browser().form()->size());
        } else {
            // Qt's title bar and borders drawn within the configured size.
            QTRY_COMPARE(protocol.titled(QStringLiteral("Lumenaro"))->configured, output);
            QTRY_COMPARE(browser().form()->frameGeometry().size(), output);
        }

        QTRY_VERIFY(browser().Drive1->hasFocus());
        keys(browser().form(), {QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down")});
        QTRY_COMPARE(browser().File1->selectedIndex(), 1);
        if (onKWin()) {
            // The preview as KWin shows it: the maximized browser's content
            // below KWin's title bar.
            const ShownWindow shown = *shownWindow(QStringLiteral("Lumenaro"));
            const QSize content = browser().form()->size();
            const QPoint origin(shown.frame.x() + (shown.frame.width() - content.width()) / 2,
                                shown.frame.bottom() + 1 - content.height());
            const QPoint spot = origin + browser().Image1->mapTo(browser().form(), QPoint(100, 100));
            QTRY_VERIFY2(near(shownColourAt(spot), pictures.at(1).colour),
                         qPrintable(shownColourAt(spot).name()));
        }

        // From the file list, past the folder list, to the preview: Enter
        // opens the full view, untitled, full screen.
        tabTo(browser().Image1);
        keys(browser().form(), {QStringLiteral("Return")});
        QTRY_VERIFY(windowInstance<Form1>().isLoaded());
        QTRY_VERIFY(protocol.untitled().has_value());
        QVERIFY(protocol.untitled()->fullScreenAsked);
        QTRY_COMPARE(protocol.untitled()->configured, output);
        QTRY_VERIFY(hasKeyboard(windowInstance<Form1>().form()));
        // Every window the program's, by its application id.
        for (const Toplevel &t : protocol.alive())
            QCOMPARE(t.appId, QStringLiteral("io.github.lumenaro.Lumenaro"));
        if (onKWin()) {
            // KWin names an untitled window by its application.
            const auto fullView = [] {
                for (const ShownWindow &w : shownWindows())
                    if (w.has(FullScreen))
                        return w;
                return ShownWindow();
            };
            QTRY_COMPARE(fullView().frame, QRect(QPoint(), output));
            QVERIFY2(fullView().has(Active), "the full view is not the active window");
            // The picture from the top-left corner, the background beyond it.
            QTRY_VERIFY2(near(shownColourAt(QPoint(20, 20)), pictures.at(1).colour),
                         qPrintable(shownColourAt(QPoint(20, 20)).name()));
            QVERIFY(!near(shownColourAt(QPoint(400, 300)), pictures.at(1).colour));
        }
        keys(windowInstance<Form1>().form(), {QStringLiteral("Escape")});
        QTRY_VERIFY(!protocol.untitled().has_value());
        QTRY_VERIFY(hasKeyboard(browser().form()));

        for (const auto &[answer, deleted] : {std::pair{QStringLiteral("n"), false}, std::pair{QStringLiteral("Return"), true}}) {
            BoxAnswerer answers({answer});
            keys(browser().form(), {QStringLiteral("alt+b")});
            QTRY_VERIFY(answers.done());
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Eliminar Archivo"));
            QCOMPARE(answers.boxes.first().parent, browserWindow.id);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QTRY_COMPARE(QFile::exists(m_path + QLatin1Char('/') + pictures.at(1).name), !deleted);
            QTRY_VERIFY(hasKeyboard(browser().form()));
        }

        keys(browser().form(), {QStringLiteral("alt+c")});
        QTRY_VERIFY(!protocol.titled(QStringLiteral("Lumenaro")).has_value());
        QTRY_VERIFY(hasKeyboard(windowInstance<Form2>().form()));
    }

    // The pointer (under KWin), where the compositor shows each window: "Inicial Secion"
    // opens the browser; a click on a file previews it, a click on the
    // preview opens the full view and a click there closes it; "&Cerrar"
    // returns to the menu.
    void pointerClicks()
    {
        // mutter's remote desktop session moves the pointer to a point only
        // with a screen cast stream (PipeWire), and by relative steps
        // without one, which do not land where asked.
        if (!onKWin())
            QSKIP("mutter places the pointer only through a screen cast stream; the run under mutter uses the keyboard");
        clickOn(windowInstance<Form2>().cmdInicio);
        QTRY_VERIFY(protocol.titled(QStringLiteral("Lumenaro")).has_value());
        QTRY_VERIFY(hasKeyboard(browser().form()));
        QTRY_COMPARE(browser().File1->count(), 3);
        clickOn(browser().File1->viewport(), rowSpot(2));
        QTRY_COMPARE(browser().File1->selectedIndex(), 2);
        clickOn(browser().Image1, QPoint(20, 20));
        QTRY_VERIFY(windowInstance<Form1>().isLoaded());
        QTRY_VERIFY(hasKeyboard(windowInstance<Form1>().form()));
        clickOn(windowInstance<Form1>().form(), QPoint(50, 50));
        QTRY_VERIFY(!windowInstance<Form1>().isLoaded());
        QTRY_VERIFY(!protocol.untitled().has_value());
        clickOn(browser().cmdCerrar);
        QTRY_VERIFY(!protocol.titled(QStringLiteral("Lumenaro")).has_value());
        QTRY_VERIFY(hasKeyboard(windowInstance<Form2>().form()));
    }

    // "Salir de Lumenaro", answered "Aceptar", closes the program's last
    // window.
    void leaving()
    {
        tabTo(windowInstance<Form2>().cmdSalir);
        BoxAnswerer answers({QStringLiteral("Return")});
        keysNow({QStringLiteral("space")});
        QTRY_VERIFY(answers.done());
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Salir del Programa"));
        QTRY_VERIFY(protocol.alive().isEmpty());
        QVERIFY(!windowInstance<Form2>().isLoaded());
    }

private:
    QList<ProcessRequest> m_started;
    QTemporaryDir m_folder;
    QString m_path, m_previous;
    std::unique_ptr<WindowRegistry> m_registry;
};

int main(int argc, char *argv[])
{
    ApplicationArguments arguments(argc, argv);
    QApplication app(arguments.count(), arguments.values());
    applyProjectRecord();
    TestDesktops test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktops.moc"
