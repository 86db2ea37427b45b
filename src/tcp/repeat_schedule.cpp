#include "tcp/repeat_schedule.h"

#include <algorithm>

RepeatSchedule::RepeatSchedule(int intervalMs, int count, Clock::time_point start)
    : m_interval(std::max(intervalMs, 1))
    , m_count(std::max(count, 0))
    , m_due(start)
{
}

bool RepeatSchedule::active() const
{
    return !m_stopped && (m_count == 0 || m_sent < m_count);
}

int RepeatSchedule::msUntilDue(Clock::time_point now) const
{
    if (!active())
        return -1;
    if (now >= m_due)
        return 0;
    // Rounded up: a poll that wakes a little early finds the send not yet due and waits again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_due - now);
    return int(left.count());
}

void RepeatSchedule::sent()
{
    ++m_sent;
    // Sends that fell behind (a peer that took nothing for a while) are not made up in a burst.
    m_due = std::max(m_due + m_interval, Clock::now());
}

void RepeatSchedule::stop()
{
    m_stopped = true;
}

int RepeatSchedule::sentCount() const
{
    return m_sent;
}
