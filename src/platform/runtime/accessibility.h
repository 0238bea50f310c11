// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QString>

#include <functional>

class QLabel;

namespace lumenaro {

// What screen readers are told about windows and controls.

// Names a control for screen readers.
void nameControl(QWidget *control, const QString &name);
// Names a control by the label in front of it: the label becomes its buddy,
// so the control is read by the label's text and the label points at it.
void nameControl(QWidget *control, QLabel *label);

// A purely decorative widget (a panel, a rule) is left out of its window's
// accessible children, so screen readers do not stop on it.
void leaveOutOfAccessibleTree(QWidget *decoration);

// Makes the accessible interface of every widget of the class Kind
// (and of its subclasses without one of their own) with make().
using AccessibleInterfaceMaker = std::function<QAccessibleInterface *(QWidget *)>;
void provideAccessibleInterface(const QMetaObject &kind, AccessibleInterfaceMaker make);

template<class Kind, class Interface>
void provideAccessibleInterface()
{
    static const bool provided = [] {
        provideAccessibleInterface(Kind::staticMetaObject,
                                   [](QWidget *widget) { return new Interface(static_cast<Kind *>(widget)); });
        return true;
    }();
    (void)provided;
}

// The accessible interface of a widget that is just what its role says.
template<QAccessible::Role fixedRole>
class AccessibleWithRole : public QAccessibleWidget
{
public:
    explicit AccessibleWithRole(QWidget *widget)
        : QAccessibleWidget(widget, fixedRole)
    {
    }
};

// The accessible interface of a widget whose accessible children are its
// child widgets less the decorative ones.
class AccessibleContainer : public QAccessibleWidget
{
public:
    AccessibleContainer(QWidget *widget, QAccessible::Role role);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QList<QWidget *> accessibleChildren() const;
};

} // namespace lumenaro
