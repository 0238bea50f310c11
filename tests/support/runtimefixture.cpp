// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtimefixture.h"

#include "platform/controls/pictureloads.h"

#include <QDeadlineTimer>

#include <QCoreApplication>
#include <QEvent>

namespace lumenaro::test {

RuntimeFixture::RuntimeFixture()
    : m_registry(std::make_unique<WindowRegistry>())
{
    // Each box is recorded first, then answered from the script in order; once the script is used
    // up it gives its default button.
    setMessageBoxPresenter([this](const MessageRequest &request) {
        m_messages.append(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // For example, YesNo with DefaultButton2 answers No, and without it answers Yes; any other
        // button set answers Ok.
        const bool second = request.flags & MsgBox::DefaultButton2;
        // The low four bits of the flags hold the button set compared against the MsgBox values;
        // higher bits such as DefaultButton2 are masked off.
        switch (request.flags & 0x0F) {
        case MsgBox::YesNo: return int(second ? Answer::No : Answer::Yes);
        case MsgBox::OkCancel: return int(second ? Answer::Cancel : Answer::Ok);
        default: return int(Answer::Ok);
        }
    });
    // Launches are only recorded and reported as started, so nothing is run.
    setProcessLauncher([this](const ProcessRequest &request) {
        m_launches.append(request);
        return true;
    });
}

RuntimeFixture::~RuntimeFixture()
{
    m_registry.reset();
    flushDeferredDeletes();
    // The hooks are cleared last, once the registry and pending deletions are gone, because both
    // lambdas capture this fixture and must not be called after it is destroyed.
    setMessageBoxPresenter(nullptr);
    setProcessLauncher(nullptr);
}

bool picturesArrived()
{
    QDeadlineTimer deadline(std::chrono::minutes(1));
    while (pictureRequestsPending()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The posted events are delivered in this same round rather than waiting for the next
        // processEvents call.
        QCoreApplication::sendPostedEvents(); // the workers' answers
    }
    return true;
}

void flushDeferredDeletes()
{
    // Only DeferredDelete events are sent, for every receiver (nullptr); other posted events stay
    // queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace lumenaro::test
