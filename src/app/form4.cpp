// SPDX-License-Identifier: GPL-3.0-or-later
#include "form4.h"

#include "platform/runtime/assets.h"
#include "platform/controls/controls.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/look.h"

namespace lumenaro {

FormWidget *Form4::build()
{
    // A titled dialog frame with only the system menu and close button; CustomizeWindowHint drops
    // the other default title-bar buttons.
    const Qt::WindowFlags frame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    auto *form = newForm(frame, QSize(twips(4335), twips(2820)));
    // Fixed at the same 4335 by 2820 twips it is created with, so the person cannot resize it.
    form->setFixedSize(twips(4335), twips(2820));
    form->setWindowTitle(QStringLiteral("Acerca de..."));
    form->setPlacement(Placement::CentreScreen);

    Label1 = new Label(QStringLiteral("Lumenaro 2.0"), form);
    placeInTwips(Label1, 0, 120, 2892, 372);
    Label1->setForeground(QColor(255, 0, 0));
    Label1->setFont(namedFont(QStringLiteral("MS Serif"), 18, true));

    Image2 = new RaisedPanel(form);
    placeInTwips(Image2, 0, 480, 4332, 24);

    Label2 = new Label(QStringLiteral("Este Software fue creado por Talvanes"), form);
    placeInTwips(Label2, 840, 1080, 2415, 495);
    Label2->setForeground(QColor(0, 0, 128));
    Label2->setFont(namedFont(QStringLiteral("MS Sans Serif"), 9.75));

    Image3 = new RaisedPanel(form);
    placeInTwips(Image3, 0, 2280, 4332, 24);

    Command1 = new CommandButton(QStringLiteral("OK"), form);
    placeInTwips(Command1, 1800, 2400, 495, 375);
    Command1->setToolTip(QStringLiteral("Cerrar"));
    Command1->setCursor(handPointer());
    Command1->setFocus();
    // The lambda captures this; the handler unloads through the registry, not through the widget.
    Command1->Click.bind([this] { Command1_Click(); });
    return form;
}

void Form4::forgetControls()
{
    // The controls are created with the form as parent; nulling the pointers keeps a later use
    // from reaching controls of a form that is gone.
    Label1 = Label2 = nullptr;
    Image2 = Image3 = nullptr;
    Command1 = nullptr;
}

void Form4::Command1_Click()
{
    // Goes through the registry's Form4 rather than through this object.
    unloadWindow<Form4>();
}

} // namespace lumenaro
