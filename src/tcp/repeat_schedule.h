#pragma once

#include <chrono>

// When the sends of "定时发送" are due: one at once, then one every interval, count of them
// in all (0: until stopped). It only keeps time; whoever holds it sends, on the page from a
// timer and in lanzhou-cli tcp from its poll loop. Threads: one thread.
class RepeatSchedule {
public:
    using Clock = std::chrono::steady_clock;

    RepeatSchedule(int intervalMs, int count, Clock::time_point start = Clock::now());

    // Whether sends are still to come.
    bool active() const;
    // Milliseconds until the next send is due, 0 when it is; -1 when none is to come.
    int msUntilDue(Clock::time_point now = Clock::now()) const;
    // A send was made: the next is due an interval after this one was.
    void sent();
    void stop();
    int sentCount() const;

private:
    std::chrono::milliseconds m_interval;
    int m_count;
    int m_sent = 0;
    bool m_stopped = false;
    Clock::time_point m_due;
};
