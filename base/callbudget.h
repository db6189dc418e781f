#pragma once

#include <algorithm>
#include <chrono>

/// A bound on how often a call may be made: at most `burst` calls at once, then `perSecond`
/// calls a second (a token bucket that regains `perSecond` calls a second, up to `burst`).
/// A call that finds the budget spent is refused, and costs nothing of it. One thread.
class CallBudget
{
public:
    using Clock = std::chrono::steady_clock;

    CallBudget(int burst, int perSecond)
        : m_burst(burst)
        , m_perSecond(perSecond)
        , m_calls(burst)
    {}

    /// Whether one more call fits the budget at now: then it is counted.
    [[nodiscard]] bool take(Clock::time_point now = Clock::now())
    {
        m_calls = available(now);
        if (!m_started || now > m_last)
            m_last = now;
        m_started = true;
        if (m_calls < 1.0)
            return false;
        m_calls -= 1.0;
        return true;
    }
    /// Whether the whole burst may be called at now (nothing was called for long enough).
    bool isFull(Clock::time_point now = Clock::now()) const { return available(now) >= m_burst; }
    int burst() const { return m_burst; }
    int perSecond() const { return m_perSecond; }

private:
    double available(Clock::time_point now) const
    {
        if (!m_started || now <= m_last)
            return m_calls;
        const double seconds = std::chrono::duration<double>(now - m_last).count();
        return std::min<double>(m_burst, m_calls + seconds * m_perSecond);
    }

    const int m_burst;
    const int m_perSecond;
    double m_calls; // what may be called now
    Clock::time_point m_last;
    bool m_started = false;
};
