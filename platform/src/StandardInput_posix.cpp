/*
 * Reads standard input in a way that another thread can cut short. The reading thread marks itself
 * first; an interrupt then sets a flag and signals that thread, whose read fails with EINTR and
 * finds the flag on the next pass. The flag is never cleared, so later reads answer -1 too.
 */
#include "platform/StandardInput.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

// The signal that cuts the reader's blocked read short (installed without
// SA_RESTART, so the read answers EINTR).
constexpr int kInterruptSignal = SIGUSR2;

std::atomic<bool> gInterrupted{false};
std::atomic<bool> gMarked{false};
pthread_t gReader;

// Does nothing, but must be installed: SIGUSR2's default action ends the process.
void IgnoreSignal(int) {}

} // namespace

long ReadStandardInput(char* buffer, std::size_t size)
{
    for (;;) {
        if (gInterrupted.load())
            return -1;
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno != EINTR)
            return -1;
    }
}

void MarkStandardInputReader()
{
    struct sigaction action = {};
    action.sa_handler = &IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(kInterruptSignal, &action, nullptr);
    // Stored before gMarked, so whoever sees the mark also sees a valid thread.
    gReader = pthread_self();
    gMarked.store(true);
}

bool InterruptStandardInputReads()
{
    if (!gMarked.load())
        return false;
    gInterrupted.store(true);
    pthread_kill(gReader, kInterruptSignal);
    return true;
}

} // namespace platform
