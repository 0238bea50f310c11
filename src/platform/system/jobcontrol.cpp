// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/jobcontrol.h"

namespace lumenaro {

namespace {
// The job of each thread, set and put back by Scope; it stays null on a thread where no Scope is
// alive, so current() returns null there and FileSystemCall marks nothing.
thread_local JobControl *t_job = nullptr;

std::int64_t nowTicks()
{
    // Never 0, which means "not in a call".
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return ticks == 0 ? 1 : std::int64_t(ticks);
}
} // namespace

std::chrono::milliseconds JobControl::waitingFor() const
{
    const std::int64_t since = m_callSince.load(std::memory_order_relaxed);
    if (since == 0)
        return std::chrono::milliseconds(0);
    // The difference of two tick counts of the same steady clock, turned back into a duration and
    // then cut down to whole milliseconds.
    const std::chrono::steady_clock::duration inCall(nowTicks() - since);
    return std::chrono::duration_cast<std::chrono::milliseconds>(inCall);
}

// Scopes nest: the job that was current is kept so that the destructor can restore it, and the
// outer job answers again once an inner Scope ends.
JobControl::Scope::Scope(JobControl &control)
    : m_previous(t_job)
{
    t_job = &control;
}

JobControl::Scope::~Scope()
{
    t_job = m_previous;
}

JobControl *JobControl::current()
{
    return t_job;
}

// The job is taken once, at construction, so the destructor clears the same JobControl even if the
// thread's current job changes in between.
FileSystemCall::FileSystemCall()
    : m_job(t_job)
{
    if (m_job)
        m_job->m_callSince.store(nowTicks(), std::memory_order_relaxed);
}

FileSystemCall::~FileSystemCall()
{
    // Storing 0 makes waitingFor() report zero until the next call stores its start.
    if (m_job)
        m_job->m_callSince.store(0, std::memory_order_relaxed);
}

} // namespace lumenaro
