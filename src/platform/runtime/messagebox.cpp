// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/messagebox.h"

#include "platform/runtime/events.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QWindow>

namespace lumenaro {

namespace {

MessageBoxPresenter &presenter()
{
    static MessageBoxPresenter p;
    return p;
}

// A Yes/No box has no close box and ignores Esc: the user must answer.
class RuntimeMessageBox : public QMessageBox
{
public:
    bool mustAnswer = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (mustAnswer && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (mustAnswer) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

QMessageBox::Icon iconFor(int flags)
{
    switch (flags & 0x70) {
    case MsgBox::Critical: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case MsgBox::Exclamation: return QMessageBox::Warning;
    case MsgBox::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// What screen readers call the box's icon.
QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical: return QStringLiteral("Error");
    case QMessageBox::Question: return QStringLiteral("Pregunta");
    case QMessageBox::Warning: return QStringLiteral("Advertencia");
    default: return QStringLiteral("Información");
    }
}

// Names the parts of the box that have no text of their own, the icon and
// the row of buttons, so that a screen reader meets no unnamed part.
void nameUnlabelledParts(QMessageBox &box)
{
    for (QLabel *label : box.findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            label->setAccessibleName(iconName(box.icon()));
    if (auto *row = box.findChild<QDialogButtonBox *>())
        row->setAccessibleName(QStringLiteral("Respuestas"));
}

// A box is at least as wide as its title needs on the title bar, as Windows
// sizes its boxes: the title in the font the window system gives titles,
// beside the title bar's icon and close box. QMessageBox sizes itself to its
// layout, so a strut across the layout's width holds that width.
void makeRoomForTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // The icon, the close box and the gaps around them, each about two
    // lines of the title font wide.
    const int buttons = 6 * title.height();
    const int needed = title.horizontalAdvance(box.windowTitle()) + buttons;
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// Gives the keyboard back to the window that had it before a box opened, to
// the control that had the focus there: without a window manager, nothing
// else would, and the keyboard would be left on the root window.
class FocusReturn
{
public:
    FocusReturn()
        : m_window(QApplication::activeWindow())
        , m_control(QApplication::focusWidget())
    {
    }
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;
    ~FocusReturn()
    {
        if (!m_window || !m_window->isVisible() || QApplication::activeModalWidget())
            return;
        if (m_control && m_control->window() == m_window && m_control->isVisible() && m_control->isEnabled())
            m_control->setFocus(Qt::ActiveWindowFocusReason);
        m_window->activateWindow();
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};

int showRealMessageBox(const MessageRequest &request)
{
    const FocusReturn focusReturn;
    RuntimeMessageBox box;
    box.setWindowTitle(request.title);
    box.setText(request.prompt);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(iconFor(request.flags));
    box.setWindowModality(Qt::ApplicationModal);
    // A box keeps its size: its title bar offers neither minimize nor
    // maximize.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint);

    struct Choice { QString label; int answer; QMessageBox::ButtonRole role; };
    QList<Choice> choices;
    const QString ok = QStringLiteral("Aceptar"), cancel = QStringLiteral("Cancelar");
    switch (request.flags & 0x0F) {
    case MsgBox::OkCancel:
        choices = {{ok, Answer::Ok, QMessageBox::AcceptRole}, {cancel, Answer::Cancel, QMessageBox::RejectRole}};
        break;
    case MsgBox::YesNo:
        // Answered by access key too: Alt+S or S, Alt+N or N.
        choices = {{QStringLiteral("&Sí"), Answer::Yes, QMessageBox::YesRole},
                   {QStringLiteral("&No"), Answer::No, QMessageBox::NoRole}};
        box.mustAnswer = true;
        break;
    default:
        choices = {{ok, Answer::Ok, QMessageBox::AcceptRole}};
        break;
    }

    QList<QPushButton *> buttons;
    for (const Choice &c : choices)
        buttons.append(box.addButton(c.label, c.role));
    const bool second = (request.flags & MsgBox::DefaultButton2) && buttons.size() > 1;
    box.setDefaultButton(second ? buttons.at(1) : buttons.first());
    if (box.mustAnswer) {
        box.setWindowFlags(box.windowFlags() & ~Qt::WindowCloseButtonHint);
        box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    } else if (choices.size() > 1) {
        box.setEscapeButton(buttons.last()); // Cancel
    } else {
        box.setEscapeButton(buttons.first());
    }

    // The box belongs to the window it speaks for: window systems keep it
    // over that window, and compositors, which place every window on Wayland,
    // put it there. The window is not its parent widget, so that unloading
    // the window can never take the box away from under its caller.
    if (QWidget *owner = QApplication::activeWindow()) {
        box.winId();
        if (QWindow *ownerWindow = owner->window()->windowHandle())
            box.windowHandle()->setTransientParent(ownerWindow);
    }

    nameUnlabelledParts(box);
    makeRoomForTitle(box);
    {
        const NestedEventLoop loop;
        box.exec();
    }
    const int index = buttons.indexOf(static_cast<QPushButton *>(box.clickedButton()));
    if (index < 0) // closed without a button: Esc or the close box
        return choices.size() > 1 ? Answer::Cancel : Answer::Ok;
    return choices.at(index).answer;
}

} // namespace

QString applicationTitle()
{
    return QStringLiteral("Lumenaro2.0");
}

int messageBox(const QString &prompt, int flags, const QString &title)
{
    const MessageRequest request{prompt, flags, title.isEmpty() ? applicationTitle() : title};
    if (presenter())
        return presenter()(request);
    return showRealMessageBox(request);
}

void setMessageBoxPresenter(MessageBoxPresenter p)
{
    presenter() = std::move(p);
}

} // namespace lumenaro
