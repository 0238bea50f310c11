// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the start: the least a Qt Widgets program does to show
// a window, one push button, ending the same way as the start driver.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QPushButton button(QStringLiteral("Aceptar"));
    button.show();

    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        const QWindow *window = button.windowHandle();
        if (button.isVisible() && window && window->isExposed()) {
            poll.stop();
            QCoreApplication::quit();
        }
    });
    poll.start();
    return app.exec();
}
