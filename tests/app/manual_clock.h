#pragma once
// A clock that moves only when the test moves it: `advance` fires, in the order of their times,
// the alarms that come due, each at its own moment (a repeating one as often as it comes due).
#include "app/clock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace velmora::test {

class ManualClock final : public app::Clock {
public:
    std::chrono::milliseconds now() const { return m_now; }

    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds until = m_now + by;
        while (!m_due.empty()) {
            auto next = std::min_element(m_due.begin(), m_due.end(),
                                         [](const auto &a, const auto &b) { return a.second < b.second; });
            if (next->second > until)
                break;
            app::Alarm &alarm = *next->first;
            m_now = next->second;
            if (alarm.kind() == app::Alarm::Kind::Once)
                m_due.erase(next);
            else
                next->second = m_now + std::max(alarm.interval(), std::chrono::milliseconds(1));
            fire(alarm);
        }
        m_now = until;
    }

    // When the alarm fires next, if it is running.
    std::optional<std::chrono::milliseconds> due(const app::Alarm &alarm) const {
        const auto it = m_due.find(&alarm);
        return it == m_due.end() ? std::nullopt : std::optional(it->second);
    }

protected:
    void arm(app::Alarm &alarm) override { m_due[&alarm] = m_now + alarm.interval(); }
    void disarm(app::Alarm &alarm) override { m_due.erase(&alarm); }
    bool armed(const app::Alarm &alarm) const override { return m_due.contains(&alarm); }

private:
    std::chrono::milliseconds m_now{0};
    std::map<app::Alarm *, std::chrono::milliseconds, std::less<>> m_due;
};

} // namespace velmora::test
