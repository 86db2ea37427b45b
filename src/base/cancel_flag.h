#pragma once

#include <atomic>

// Stops one HTTP send from outside the thread that runs it: the user's cancel, a closing
// window, a signal to the command-line program.
//
// Threads: cancel() and isCancelled() may be called from any thread, and cancel() also from
// a signal handler: it only sets an atomic flag and writes to an event descriptor. The send
// waits on that descriptor along with its sockets, so it ends at once, not at its next
// time-out check.
class CancelFlag {
public:
    CancelFlag();
    ~CancelFlag();
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    void cancel();
    bool isCancelled() const;
    // Readable once cancelled; -1 when no descriptor could be made (the send then looks at
    // the flag a few times a second).
    int descriptor() const;

private:
    std::atomic<bool> m_cancelled {false};
    int m_descriptor = -1;
};
