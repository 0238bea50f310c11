// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QModelIndex>

namespace lumenaro {

// A list that screen readers hear once when the focus comes to it, as the
// list: the current item it takes on while the focus arrives (the one it kept,
// or its first) is not announced as a focus of its own ahead of the list's.
// Once the list has the focus, each new current item is announced.
template<class List>
class FocusAnnouncedOnce : public List
{
public:
    using List::List;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        List::focusInEvent(event);
        m_focusSettled = true;
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_focusSettled = false;
        List::focusOutEvent(event);
    }
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        if (m_focusSettled)
            List::currentChanged(current, previous);
        else // the view's own work, less the announcement
            QAbstractItemView::currentChanged(current, previous);
    }

private:
    bool m_focusSettled = false;
};

} // namespace lumenaro
