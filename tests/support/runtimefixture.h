// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/messagebox.h"
#include "platform/runtime/process.h"
#include "platform/runtime/registry.h"
#include "platform/errors/runtimeerror.h"

#include <QGuiApplication>
#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <memory>
#include <utility>

namespace lumenaro::test {

// A fresh runtime for one test: its own window registry, message boxes that
// answer from a script and record what they were asked, a launcher that
// records what it would start. The end of the program, with no event loop
// of its own to leave, is read from the registry (hasEnded()).
class RuntimeFixture
{
public:
    RuntimeFixture();
    ~RuntimeFixture();

    WindowRegistry &registry() { return *m_registry; }

    // Answers for the next message boxes, in order. When the script runs out
    // the box answers with its default button, as Enter would.
    void answer(QList<int> answers) { m_answers = std::move(answers); }
    const QList<MessageRequest> &messages() const { return m_messages; }
    void clearMessages() { m_messages.clear(); }

    const QList<ProcessRequest> &launches() const { return m_launches; }

private:
    std::unique_ptr<WindowRegistry> m_registry;
    QList<int> m_answers;
    QList<MessageRequest> m_messages;
    QList<ProcessRequest> m_launches;
};

// Lets the event loop destroy windows that were unloaded.
void flushDeferredDeletes();

// Runs the event loop until every picture the windows asked for has been
// read on its worker and handed to its window (its messages shown); false
// when one has not come back within a minute, far longer than any test
// picture takes on a loaded machine.
bool picturesArrived();

// The text the dispatch boundary shows for an untrapped error.
inline QString boundaryText(int number)
{
    return QStringLiteral("Error %1: %2").arg(number).arg(errorDescription(number));
}

// The system's button face colour, which windows and their controls are
// painted in.
inline QColor buttonFaceColour()
{
    return QGuiApplication::palette().color(QPalette::Button);
}

// Runs an operation and gives the error number it failed with; 0 when it
// did not fail.
template <typename Operation>
int errorOf(Operation &&operation)
{
    try {
        std::forward<Operation>(operation)();
    } catch (const RuntimeError &e) {
        return e.errorNumber();
    }
    return 0;
}

} // namespace lumenaro::test
