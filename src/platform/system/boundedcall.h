// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Calls into a file system that may never come back (a share whose server
// went away, a hung network mount), made without holding up the caller for
// more than a moment: the call runs on a worker thread and the caller waits
// for it within a bound. A call that does not come back within the bound is
// left to finish on its own, and the caller reports the drive as not ready.
// No Qt and no system calls of its own here: the standard library's threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace lumenaro {

// How long one call into a file system may take before its drive is taken
// as not answering.
inline constexpr std::chrono::milliseconds FileSystemPatience{2000};

// What a call reports while it works: a long call that keeps coming back
// from the system (a folder of a million names, read a block at a time) is
// waited for as long as it moves.
class CallProgress
{
public:
    void advance() { m_steps.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t steps() const { return m_steps.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> m_steps{0};
};

// Runs `work` on a worker thread and waits for it to return, for at most
// `patience` at a time without progress. Returns true when it returned;
// false when it was left running. `work` may then run for long after this
// returns, or for good (stuck in the kernel), so it must own everything it
// touches (copies, shared pointers), never anything on the caller's side.
// Workers are detached: one stuck in a call does not keep the program from
// ending. Calls may come from any thread; each waits only for its own work.
bool callWithinBound(std::function<void(CallProgress &)> work,
                     std::chrono::milliseconds patience = FileSystemPatience);

// The same for work that reports no progress.
bool callWithinBound(std::function<void()> work, std::chrono::milliseconds patience = FileSystemPatience);

// Lets go of something that a call left running may still hold, on a
// worker: should the call come back just now, this is the last hold, and
// freeing it (closing a file) may wait on the file system too.
void releaseOnWorker(std::shared_ptr<void> held);

} // namespace lumenaro
