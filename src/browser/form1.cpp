// SPDX-License-Identifier: GPL-3.0-or-later
#include "form1.h"

#include "platform/runtime/accessibility.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/look.h"

namespace lumenaro {

FormWidget *Form1::build()
{
    // No title bar, no control box, no taskbar entry; covers the screen.
    auto *form = newForm(Qt::Tool | Qt::FramelessWindowHint, QSize(twips(4800), twips(3600)));
    form->setWindowTitle(QString());
    nameControl(form, QStringLiteral("Imagen a pantalla completa")); // for screen readers; the caption stays empty
    form->setShowState(WindowShowState::FullScreen);
    form->setCursor(zoomOutPointer());
    form->Click.bind([this] { Form_Click(); });
    form->KeyDown.bind([this](int keyCode) { Form_KeyDown(keyCode); });
    return form;
}

void Form1::Form_Click()
{
    unloadWindow<Form1>();
}

void Form1::Form_KeyDown(int keyCode)
{
    // Esc closes the view as a click does.
    if (keyCode == KeyCode::Escape)
        Form_Click();
}

} // namespace lumenaro
