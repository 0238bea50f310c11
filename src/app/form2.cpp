// SPDX-License-Identifier: GPL-3.0-or-later
#include "form2.h"

#include "form4.h"
#include "help.h"

#include "browser/frmdrag.h"

#include "platform/runtime/assets.h"
#include "platform/controls/controls.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/look.h"
#include "platform/runtime/messagebox.h"

namespace lumenaro {

FormWidget *Form2::build()
{
    // A titled window with a system menu and minimise and close buttons. CustomizeWindowHint
    // limits the frame to these hints, so there is no maximise button.
    const Qt::WindowFlags frame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                  | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                                  | Qt::WindowCloseButtonHint;
    // Sizes and placements on this form are given in twips.
    auto *form = newForm(frame, QSize(twips(4335), twips(1455)));
    // The start benchmark finds the menu by this caption and quits once it is exposed, so changing
    // the caption stops that benchmark from ending.
    form->setWindowTitle(QStringLiteral("Menu Principal"));
    form->setPlacement(Placement::CentreScreen);

    // The raised panel lies behind the buttons; created first, it stays below.
    Image1 = new RaisedPanel(form);
    placeInTwips(Image1, 0, 0, 4335, 1455);

    // Makes one button with the form as its parent, places it in twips, and sets its pointer and
    // tool tip.
    auto button = [form](const QString &caption, int left, int top, int width, int height,
                         const QCursor &pointer, const QString &toolTip) {
        auto *b = new CommandButton(caption, form);
        placeInTwips(b, left, top, width, height);
        b->setCursor(pointer);
        b->setToolTip(toolTip);
        return b;
    };
    // In tab order.
    cmdInicio = button(QStringLiteral("Inicial Secion"), 240, 240, 1695, 372, handPointer(),
                       QStringLiteral("Inicia el Programa"));
    cmdSalir = button(QStringLiteral("Salir de Lumenaro"), 240, 960, 1695, 372, handPointer(),
                      QStringLiteral("Sale del Programa"));
    cmdAyuda = button(QStringLiteral("Acerca de..."), 2400, 240, 1695, 372, handPointer(),
                      QStringLiteral("Muestra Informacion del Fabricante"));
    cmdHelp = button(QStringLiteral("Muestra Ayuda"), 2400, 960, 1695, 375, helpPointer(),
                     QStringLiteral("Muestra la ayuda del sistema"));
    // The chained calls give the cycle Inicio, Salir, Ayuda, Help, and focus starts on Inicio.
    QWidget::setTabOrder(cmdInicio, cmdSalir);
    QWidget::setTabOrder(cmdSalir, cmdAyuda);
    QWidget::setTabOrder(cmdAyuda, cmdHelp);
    cmdInicio->setFocus();

    // Each button's Click runs the handler of the same name on this window.
    cmdInicio->Click.bind([this] { cmdInicio_Click(); });
    cmdSalir->Click.bind([this] { cmdSalir_Click(); });
    cmdAyuda->Click.bind([this] { cmdAyuda_Click(); });
    cmdHelp->Click.bind([this] { cmdHelp_Click(); });
    return form;
}

// Nulls all five control pointers that build() set.
void Form2::forgetControls()
{
    cmdInicio = cmdSalir = cmdAyuda = cmdHelp = nullptr;
    Image1 = nullptr;
}

void Form2::cmdInicio_Click()
{
    unloadWindow<Form2>();
    loadWindow<frmDrag>();
    showWindow<frmDrag>();
}

void Form2::cmdAyuda_Click()
{
    // Unlike Inicio, this handler leaves the menu loaded while the about window is shown.
    loadWindow<Form4>();
    showWindow<Form4>();
}

void Form2::cmdHelp_Click()
{
    // No trap: a launch that fails is reported at the dispatch boundary, as
    // any other failure of this window's handlers is.
    startProcess(helpCommand());
}

void Form2::cmdSalir_Click()
{
    const int answer = messageBox(QStringLiteral("¿Esta Ud Seguro que desea salir?"),
                                  MsgBox::OkCancel | MsgBox::Information, QStringLiteral("Salir del Programa"));
    // Only OK unloads the menu. Any other answer calls showWindow on the menu again.
    if (answer == Answer::Ok)
        unloadWindow<Form2>();
    else
        showWindow<Form2>();
}

} // namespace lumenaro
