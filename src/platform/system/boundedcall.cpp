// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/boundedcall.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace lumenaro {

namespace {

// One call handed to a worker.
struct Job
{
    std::function<void(CallProgress &)> work;
    CallProgress progress;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> returned{false}; // `done`, for the caller's short spin
};

// A worker thread and the job it is given.
struct Worker
{
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::shared_ptr<Job> job;
    std::atomic<bool> given{false}; // a job is waiting, for the worker's short spin
};

// A decoder reads a picture a row at a time, one call each. Putting a thread
// to sleep and waking it costs far more than reading a row, both ways; so
// the worker and its caller each watch for the other for a moment before
// they sleep, and back-to-back calls never sleep at all.
constexpr auto Spin = std::chrono::microseconds(200);

template<typename Ready>
bool spinUntil(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + Spin;
    do {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
        }
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

// Workers waiting for a job. A worker whose call was left running joins
// them when the call comes back, if ever; a few are kept, the rest end.
struct Pool
{
    static constexpr size_t kept = 4;
    std::mutex mutex;
    std::vector<std::shared_ptr<Worker>> idle;
};

// Never destroyed: a worker that comes back while the program ends still
// finds it.
Pool &pool()
{
    static Pool *const instance = new Pool;
    return *instance;
}

void runWorker(const std::shared_ptr<Worker> &self)
{
    for (;;) {
        std::shared_ptr<Job> job;
        spinUntil([&] { return self->given.load(std::memory_order_acquire); });
        {
            std::unique_lock lock(self->mutex);
            self->wakeUp.wait(lock, [&] { return self->job != nullptr; });
            job = std::move(self->job);
            self->given.store(false, std::memory_order_relaxed);
        }
        try {
            job->work(job->progress);
        } catch (...) {
            // The work reports its own failures; nothing may end the worker.
        }
        // What the work holds goes here, on the worker, even when the caller
        // stopped waiting.
        job->work = nullptr;

        // Back among the idle before the caller hears of it, so that its
        // next call finds this worker rather than starting another.
        bool keep = false;
        {
            Pool &p = pool();
            const std::lock_guard lock(p.mutex);
            keep = p.idle.size() < Pool::kept;
            if (keep)
                p.idle.push_back(self);
        }
        {
            const std::lock_guard lock(job->mutex);
            job->done = true;
            job->returned.store(true, std::memory_order_release);
        }
        job->finished.notify_all();
        if (!keep)
            return;
    }
}

std::shared_ptr<Worker> idleWorker()
{
    {
        Pool &p = pool();
        const std::lock_guard lock(p.mutex);
        if (!p.idle.empty()) {
            std::shared_ptr<Worker> worker = std::move(p.idle.back());
            p.idle.pop_back();
            return worker;
        }
    }
    auto worker = std::make_shared<Worker>();
    std::thread(runWorker, worker).detach();
    return worker;
}

} // namespace

bool callWithinBound(std::function<void(CallProgress &)> work, std::chrono::milliseconds patience)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::shared_ptr<Worker> worker;
    try {
        worker = idleWorker();
    } catch (const std::system_error &) {
        return false; // no thread can be had: as if the call did not come back
    }
    {
        const std::lock_guard lock(worker->mutex);
        worker->job = job;
        worker->given.store(true, std::memory_order_release);
    }
    worker->wakeUp.notify_one();
    if (spinUntil([&] { return job->returned.load(std::memory_order_acquire); }))
        return true;

    std::unique_lock lock(job->mutex);
    std::uint64_t seen = 0;
    for (;;) {
        if (job->finished.wait_for(lock, patience, [&] { return job->done; }))
            return true;
        const std::uint64_t now = job->progress.steps();
        if (now == seen)
            return false;
        seen = now;
    }
}

bool callWithinBound(std::function<void()> work, std::chrono::milliseconds patience)
{
    return callWithinBound([work = std::move(work)](CallProgress &) { work(); }, patience);
}

void releaseOnWorker(std::shared_ptr<void> held)
{
    if (held)
        callWithinBound([held = std::move(held)]() mutable { held.reset(); }, std::chrono::milliseconds(0));
}

} // namespace lumenaro
