// SPDX-License-Identifier: GPL-3.0-or-later
#include "form3.h"

#include "form2.h"

#include "platform/runtime/accessibility.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/look.h"
#include "platform/pictures/picture.h"
#include "platform/errors/runtimeerror.h"

#include <QFile>

namespace lumenaro {

FormWidget *Form3::build()
{
    // No title, no control box, fixed dialog frame, no taskbar entry.
    auto *form = newForm(Qt::SplashScreen | Qt::FramelessWindowHint, QSize(twips(5715), twips(1455)));
    form->setFixedSize(twips(5715), twips(1455));
    form->setWindowTitle(QString());
    nameControl(form, QStringLiteral("Inicio de Lumenaro")); // for screen readers; the caption stays empty
    form->setPlacement(Placement::CentreScreen);
    form->setBackground(activeTitleTextColour());
    const QImage startup = startupPicture();
    form->setPicture(startup, startup.size());
    return form;
}

QImage startupPicture()
{
    static QImage picture;
    if (picture.isNull()) {
        QFile file(QString::fromLatin1(StartupPictureResource));
        try {
            if (file.open(QIODevice::ReadOnly))
                picture = pictureFromData(file.readAll(), QSize(1024, 1024)).visiblePart();
        } catch (const RuntimeError &) {
            // An empty banner rather than no program.
        }
    }
    return picture;
}

void Form3::Form_Load()
{
    loadWindow<Form2>();
    showWindow<Form2>();
    showWindow<Form3>();
    unloadWindow<Form3>();
}

} // namespace lumenaro
