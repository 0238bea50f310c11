// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/endsignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumenaro::native {

namespace {
int g_writeEnd = -1;

// Async-signal-safe: one write, errno left as it was.
void noteRequest(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}
} // namespace

int catchEndRequests()
{
    int ends[2];
    // Both ends are non-blocking. A full pipe makes the handler's write fail instead of hanging
    // inside the signal, and the drain loop stops once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    // The write end is set before the handlers are installed, so a handler never writes to -1.
    g_writeEnd = ends[1];
    struct sigaction action = {};
    action.sa_handler = noteRequest;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return ends[0];
}

void drainEndRequests(int descriptor)
{
    char bytes[64];
    while (::read(descriptor, bytes, sizeof bytes) > 0) {
    }
}

} // namespace lumenaro::native
