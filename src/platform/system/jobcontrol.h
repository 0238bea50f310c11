// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a job running on a worker thread (a picture's load) and the window
// that asked for it tell each other: whether anyone still wants the job, and
// since when it has been waiting on a file system. The job's code deep down
// (a decoder's reads, its rows) asks the job of its own thread, so that
// nothing between has to carry it. No Qt here.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace lumenaro {

class JobControl
{
public:
    // Asks the job to stop at its next read, row or scan.
    void stop() { m_stop.store(true, std::memory_order_relaxed); }
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }

    // How long the job has been in one call into a file system now; zero
    // while it is not in one. A call that never comes back grows for good.
    std::chrono::milliseconds waitingFor() const;

    // While a Scope lives, the jobs' code on this thread answers to `control`.
    class Scope
    {
    public:
        explicit Scope(JobControl &control);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        JobControl *m_previous;
    };

    // The job of this thread, or null outside any (the main thread).
    static JobControl *current();

private:
    friend class FileSystemCall;
    std::atomic<bool> m_stop{false};
    // steady_clock ticks when the call began; 0 outside calls.
    std::atomic<std::int64_t> m_callSince{0};
};

// Marks one call into a file system made by this thread's job, for as long
// as it lives.
class FileSystemCall
{
public:
    FileSystemCall();
    ~FileSystemCall();
    FileSystemCall(const FileSystemCall &) = delete;
    FileSystemCall &operator=(const FileSystemCall &) = delete;

private:
    JobControl *m_job;
};

// True when this thread's job is no longer wanted.
inline bool jobStopRequested()
{
    const JobControl *job = JobControl::current();
    return job && job->stopRequested();
}

} // namespace lumenaro
