/*
 * Runs alarms on real time by giving each one a QTimer. An Alarm only forwards to its Clock, so it
 * must not outlive it.
 */
#include "app/clock.h"

#include <QTimer>

namespace velmora::app {

namespace {

class SystemClock final : public Clock {
protected:
    void arm(Alarm &alarm) override {
        std::unique_ptr<QTimer> &timer = timer_of(alarm);
        // Made at the first start and kept, so kind and interval are read once; a later start
        // restarts the same timer.
        if (!timer) {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(alarm.kind() == Alarm::Kind::Once);
            timer->setInterval(alarm.interval());
            QObject::connect(timer.get(), &QTimer::timeout, &alarm, [&alarm] { fire(alarm); });
        }
        timer->start();
    }
    void disarm(Alarm &alarm) override {
        if (const std::unique_ptr<QTimer> &timer = timer_of(alarm))
            timer->stop();
    }
    bool armed(const Alarm &alarm) const override {
        const std::unique_ptr<QTimer> &timer = timer_of(alarm);
        return timer && timer->isActive();
    }
};

} // namespace

Alarm::Alarm(Clock &clock, std::chrono::milliseconds interval, Kind kind, QObject *parent)
    : QObject(parent), m_clock(clock), m_interval(interval), m_kind(kind) {}

Alarm::~Alarm() { m_clock.disarm(*this); }

void Alarm::start() { m_clock.arm(*this); }

void Alarm::stop() { m_clock.disarm(*this); }

bool Alarm::active() const { return m_clock.armed(*this); }

Clock &Clock::system() {
    static SystemClock clock;
    return clock;
}

void Clock::after(std::chrono::milliseconds interval, QObject &context, std::function<void()> f) {
    // As a child of the context, the alarm dies with it, and f then never runs.
    auto *alarm = new Alarm(*this, interval, Alarm::Kind::Once, &context);
    QObject::connect(alarm, &Alarm::fired, alarm, [alarm, f = std::move(f)] {
        // Deferred because the alarm is still emitting, and placed before f so that it is released
        // even if f throws.
        alarm->deleteLater();
        f();
    });
    alarm->start();
}

} // namespace velmora::app
