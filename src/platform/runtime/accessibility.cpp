// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/accessibility.h"

#include <QHash>
#include <QLabel>

namespace lumenaro {

namespace {

// This is the dynamic property that marks a decoration. It is set by leaveOutOfAccessibleTree and
// read by isLeftOutOfAccessibleTree.
const char *const DecorationProperty = "lumenaroDecoration";

bool isLeftOutOfAccessibleTree(const QWidget *widget)
{
    // An unset property converts to false, so unmarked widgets stay accessible children.
    return widget->property(DecorationProperty).toBool();
}

QHash<QString, AccessibleInterfaceMaker> &interfaceMakers()
{
    // Registry of makers keyed by meta-object class name, shared by every registration.
    static QHash<QString, AccessibleInterfaceMaker> makers;
    return makers;
}

// Asked by Qt for each class of an object, most derived first.
QAccessibleInterface *platformInterface(const QString &className, QObject *object)
{
    const auto found = interfaceMakers().constFind(className);
    // Non-widget objects and class names with no maker get nullptr.
    if (found == interfaceMakers().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return (*found)(static_cast<QWidget *>(object));
}

} // namespace

void provideAccessibleInterface(const QMetaObject &kind, AccessibleInterfaceMaker make)
{
    // The factory is installed only on the first registration, while the map is still empty.
    // Registering a class again replaces its maker, since insert overwrites.
    if (interfaceMakers().isEmpty())
        QAccessible::installFactory(platformInterface);
    interfaceMakers().insert(QString::fromLatin1(kind.className()), std::move(make));
}

void nameControl(QWidget *control, const QString &name)
{
    control->setAccessibleName(name);
}

void nameControl(QWidget *control, QLabel *label)
{
    // No accessible name is set here; the control's name comes through the label's buddy link.
    label->setBuddy(control);
}

void leaveOutOfAccessibleTree(QWidget *decoration)
{
    decoration->setProperty(DecorationProperty, true);
}

AccessibleContainer::AccessibleContainer(QWidget *widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

QList<QWidget *> AccessibleContainer::accessibleChildren() const
{
    // The child widgets that are not windows of their own, less the decorations.
    QList<QWidget *> children;
    // The order of widget()->children() fixes the indices. child() and indexOfChild() rebuild this
    // list on every call, so they always agree.
    for (QObject *object : widget()->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !isLeftOutOfAccessibleTree(child))
            children.append(child);
    }
    return children;
}

int AccessibleContainer::childCount() const
{
    return int(accessibleChildren().size());
}

QAccessibleInterface *AccessibleContainer::child(int index) const
{
    const QList<QWidget *> children = accessibleChildren();
    // An index out of range gives nullptr.
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int AccessibleContainer::indexOfChild(const QAccessibleInterface *child) const
{
    // A null or non-widget child gives -1. indexOf also gives -1 for windows and decorations,
    // which are not in the list.
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    return int(accessibleChildren().indexOf(static_cast<QWidget *>(child->object())));
}

} // namespace lumenaro
