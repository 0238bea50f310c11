// SPDX-License-Identifier: GPL-3.0-or-later
// The window registry: instances, states, nesting and the end of the program.
#include "support/runtimefixture.h"

#include "platform/controls/controls.h"
#include "platform/runtime/events.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/messagebox.h"
#include "platform/runtime/registry.h"
#include "platform/errors/runtimeerror.h"

#include <QPointer>
#include <QTest>

#include <stdexcept>

using namespace lumenaro;
using namespace lumenaro::test;

namespace {

// A window kind that records what happens to it.
class Probe : public Window
{
public:
    Probe() { ++made; }
    static inline int made = 0; // instances ever made, of every probe kind

    int loads = 0;
    bool visibleDuringLoad = false;
    QString variable; // a form-level variable
    std::function<void()> onLoad;

protected:
    FormWidget *build() override { return newForm(Qt::Window, QSize(100, 80)); }
    void Form_Load() override
    {
        ++loads;
        if (onLoad)
            onLoad();
        visibleDuringLoad = isVisible();
    }
};

class OtherProbe : public Probe
{
};

// A window with a button and a text box whose handlers use the controls, as
// every window's handlers do; its build can fail half-way.
class Panel : public Window
{
public:
    CommandButton *button = nullptr;
    TextBox *text = nullptr;
    QPointer<FormWidget> built;
    bool failHalfWay = false;
    int handled = 0;

protected:
    FormWidget *build() override
    {
        auto *form = newForm(Qt::Window, QSize(100, 80));
        built = form;
        button = new CommandButton(QStringLiteral("OK"), form);
        if (failHalfWay)
            raiseError(Err::FileAccess);
        text = new TextBox(form);
        button->Click.bind([this] { handled += button->text().size(); });
        text->LostFocus.bind([this] { handled += text->text().size(); });
        return form;
    }
    void forgetControls() override
    {
        button = nullptr;
        text = nullptr;
    }
};

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void instancesAreSingle()
    {
        RuntimeFixture rt;
        const int before = Probe::made;
        Probe &a = windowInstance<Probe>();
        QCOMPARE(Probe::made, before + 1);
        QCOMPARE(&windowInstance<Probe>(), &a);
        QCOMPARE(Probe::made, before + 1);
        QVERIFY(!a.isLoaded()); // created, not loaded: no handler ran
        QCOMPARE(a.loads, 0);
        QVERIFY(static_cast<Window *>(&windowInstance<OtherProbe>()) != static_cast<Window *>(&a));
    }

    // A way leads to the single instance of the kind it was set to, the same
    // one its kind reaches; a way that was never set is refused by name.
    void instancesAlongWays()
    {
        struct ToProbe {};
        struct ToOther {};
        struct NeverSet {};
        RuntimeFixture rt;
        rt.registry().setWay<ToProbe, Probe>();
        rt.registry().setWay<ToOther, OtherProbe>();
        Window &along = windowAlong<ToProbe>();
        QCOMPARE(&along, static_cast<Window *>(&windowInstance<Probe>()));
        QCOMPARE(&windowAlong<ToProbe>(), &along);
        QCOMPARE(&windowAlong<ToOther>(), static_cast<Window *>(&windowInstance<OtherProbe>()));
        QVERIFY(!along.isLoaded()); // reached, not loaded

        // Set again, a way leads to the new kind.
        rt.registry().setWay<ToProbe, OtherProbe>();
        QCOMPARE(&windowAlong<ToProbe>(), static_cast<Window *>(&windowInstance<OtherProbe>()));

        try {
            windowAlong<NeverSet>();
            QFAIL("a way that was never set led somewhere");
        } catch (const std::logic_error &e) {
            QVERIFY2(QByteArray(e.what()).contains("NeverSet"), e.what());
        }
    }

    void statesAndTransitions()
    {
        RuntimeFixture rt;
        Probe &w = windowInstance<Probe>();

        loadWindow(w); // created -> loaded, hidden
        QVERIFY(w.isLoaded());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.loads, 1);

        loadWindow(w); // nothing: Form_Load runs once per load
        QCOMPARE(w.loads, 1);

        showWindow(w); // loaded, visible
        QVERIFY(w.isVisible());
        QPointer<FormWidget> first = w.form();
        showWindow(w); // stays, no second window
        QCOMPARE(w.form(), first.data());
        QCOMPARE(w.loads, 1);

        unloadWindow(w); // back to created
        QVERIFY(!w.isLoaded());
        QVERIFY(first && !first->isVisible()); // destroyed once back in the event loop
        flushDeferredDeletes();
        QVERIFY(first.isNull());

        unloadWindow(w); // not loaded: nothing, nothing reported
        QVERIFY(rt.messages().isEmpty());
    }

    void showLoadsFirstAndShowInsideLoadIsImmediate()
    {
        RuntimeFixture rt;
        Probe &w = windowInstance<Probe>();
        showWindow(w);
        QCOMPARE(w.loads, 1);
        QVERIFY(!w.visibleDuringLoad); // Form_Load ran before the window became visible
        unloadWindow(w);

        w.onLoad = [&w] { showWindow(w); };
        showWindow(w);
        QVERIFY(w.visibleDuringLoad); // shown from inside its own Form_Load: visible at once
    }

    void implicitLoadByProperty()
    {
        RuntimeFixture rt;
        Probe &w = windowInstance<Probe>();
        setPicture(w, Picture());
        QVERIFY(w.isLoaded());
        QCOMPARE(w.loads, 1);
    }

    void formVariablesSurviveUnload()
    {
        RuntimeFixture rt;
        Probe &w = windowInstance<Probe>();
        showWindow(w);
        w.variable = QStringLiteral("/tmp/foto.jpg");
        unloadWindow(w);
        showWindow(w);
        QCOMPARE(w.variable, QStringLiteral("/tmp/foto.jpg"));
        QCOMPARE(w.loads, 2);
    }

    void unloadInsideLoadLeavesItUnloaded()
    {
        RuntimeFixture rt;
        Probe &w = windowInstance<Probe>();
        w.onLoad = [&w] { unloadWindow(w); };
        showWindow(w);
        QVERIFY(!w.isLoaded());
    }

    void programEndsWhenNoWindowIsLoaded()
    {
        RuntimeFixture rt;
        rt.registry().start([] { showWindow<Probe>(); });
        QVERIFY(!rt.registry().hasEnded());

        // A handler may unload the last window and load another before it
        // returns: the end is only tested when it has returned.
        raiseEvent([] {
            unloadWindow<Probe>();
            QVERIFY(!WindowRegistry::current()->anyWindowLoaded());
            showWindow<OtherProbe>();
        });
        QVERIFY(!rt.registry().hasEnded());

        // Hidden but loaded still counts.
        raiseEvent([] { windowInstance<OtherProbe>().form()->hide(); });
        QVERIFY(!rt.registry().hasEnded());

        // Closing the last window through its frame ends the program.
        windowInstance<OtherProbe>().form()->close();
        QVERIFY(!windowInstance<OtherProbe>().isLoaded());
        QVERIFY(rt.registry().hasEnded());
    }

    void startThatLoadsNothingEndsAtOnce()
    {
        RuntimeFixture rt;
        rt.registry().start([] {});
        QVERIFY(rt.registry().hasEnded());
    }

    void closeBoxUnloadsWithoutQuestion()
    {
        RuntimeFixture rt;
        rt.registry().start([] {
            showWindow<Probe>();
            showWindow<OtherProbe>();
        });
        windowInstance<Probe>().form()->close();
        QVERIFY(!windowInstance<Probe>().isLoaded());
        QVERIFY(rt.messages().isEmpty());
        QVERIFY(!rt.registry().hasEnded());
    }

    void untrappedFailureIsReportedAndTheProgramGoesOn()
    {
        RuntimeFixture rt;
        rt.registry().start([] { showWindow<Probe>(); });
        bool after = false;
        raiseEvent([] { raiseError(Err::FileNotFound); });
        raiseEvent([&after] { after = true; });
        QVERIFY(after);
        QCOMPARE(rt.messages().size(), 1);
        QCOMPARE(rt.messages().first().prompt, QStringLiteral("Error 53: No se ha encontrado el archivo"));
        QCOMPARE(rt.messages().first().flags, 48);
        QCOMPARE(rt.messages().first().title, QStringLiteral("Lumenaro2.0"));
        QVERIFY(windowInstance<Probe>().isVisible());
        QVERIFY(!rt.registry().hasEnded());
    }

    void failedBuildLeavesNothing()
    {
        RuntimeFixture rt;
        Panel &w = windowInstance<Panel>();
        w.failHalfWay = true;
        QCOMPARE(errorOf([&w] { loadWindow(w); }), int(Err::FileAccess));
        QVERIFY(!w.isLoaded());
        QVERIFY(w.built.isNull()); // the half-built window and its button are gone
        QVERIFY(w.button == nullptr);

        w.failHalfWay = false;
        showWindow(w);
        QVERIFY(w.isVisible());
    }

    void unloadedControlsRaiseNothing()
    {
        RuntimeFixture rt;
        Panel &w = windowInstance<Panel>();
        showWindow(w);
        QPointer<CommandButton> button = w.button;
        QPointer<TextBox> text = w.text;
        raiseEvent([&w] { unloadWindow(w); });
        // Until the event loop destroys them, the widgets still take input;
        // no handler may run for them.
        QVERIFY(button && text);
        button->click();
        Q_EMIT text->textEdited(QStringLiteral("x"));
        QCOMPARE(w.handled, 0);
        flushDeferredDeletes();
        QVERIFY(button.isNull());
    }

    void anyEscapeLeavesTheBoundaryWhole()
    {
        RuntimeFixture rt;
        rt.registry().start([] { showWindow<Probe>(); });
        raiseEvent([] { throw 42; }); // not a runtime failure at all
        QCOMPARE(rt.messages().size(), 1);
        QCOMPARE(rt.messages().first().flags, 48);

        // Later failures still reach the boundary, and the end is still tested.
        raiseEvent([] { raiseError(Err::FileNotFound); });
        QCOMPARE(rt.messages().size(), 2);
        QCOMPARE(rt.messages().last().prompt, boundaryText(Err::FileNotFound));
        raiseEvent([] { unloadWindow<Probe>(); });
        QVERIFY(rt.registry().hasEnded());
    }

    void nestedFailureReachesTheOuterTrap()
    {
        RuntimeFixture rt;
        int trapped = -1;
        raiseEvent([&trapped] {
            trapped = armErrorTrap([] { raiseEvent([] { raiseError(Err::DeviceUnavailable); }); });
        });
        QCOMPARE(trapped, 68);
        QVERIFY(rt.messages().isEmpty());
        QCOMPARE(armErrorTrap([] {}), 0);
    }

    // What no control raises (a started program's end) waits while a handler
    // runs, and then fails at the boundary, never in the trap of the handler
    // it came in during. (Inside a message box's own loop no handler is
    // running: see tst_runtime.)
    void outsideFailureWaitsForTheRunningHandler()
    {
        RuntimeFixture rt;
        rt.registry().start([] { showWindow<Probe>(); });
        QStringList order;
        int trapped = -1;
        raiseEvent([&] {
            trapped = armErrorTrap([&] {
                raiseOutsideHandlers([&order] {
                    order << QStringLiteral("outside");
                    raiseError(Err::FileNotFound);
                });
                order << QStringLiteral("handler");
            });
        });
        QCOMPARE(order, (QStringList{QStringLiteral("handler"), QStringLiteral("outside")}));
        QCOMPARE(trapped, 0);
        QCOMPARE(rt.messages().size(), 1);
        QCOMPARE(rt.messages().first().prompt, boundaryText(Err::FileNotFound));

        // With no handler running, at once.
        raiseOutsideHandlers([] { raiseError(Err::FileNotFound); });
        // ...and the boundary stays whole for the next one.
        QCOMPARE(rt.messages().size(), 2);
        raiseEvent([] { raiseError(Err::FileNotFound); });
        QCOMPARE(rt.messages().size(), 3);
        QVERIFY(!rt.registry().hasEnded());
    }
};

QTEST_MAIN(TestRegistry)
#include "tst_registry.moc"
