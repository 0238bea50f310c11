// SPDX-License-Identifier: GPL-3.0-or-later
#include "form1.h"

#include "platform/runtime/assets.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/look.h"

namespace lumenaro {

FormWidget *Form1::build()
{
    // No title bar, no control box, no taskbar entry; covers the screen.
    auto *form = newForm(Qt::Tool | Qt::FramelessWindowHint, QSize(twips(4800), twips(3600)));
    form->setWindowTitle(QString());
    form->setShowState(WindowShowState::FullScreen);
    form->setCursor(zoomOutPointer());
    form->Click.bind([this] { Form_Click(); });
    return form;
}

void Form1::Form_Click()
{
    unloadWindow<Form1>();
}

} // namespace lumenaro
