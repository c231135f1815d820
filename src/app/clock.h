#pragma once
// The shell's timers and the clock they run on. The program's clock is Qt's timers; a test gives
// the shell a clock that moves only when the test moves it, so that minutes of waiting take no
// time and no timer fires early or late on a busy machine. GUI thread only.
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace velmora::app {

class Clock;

// A timer on a clock: fires once, or every interval until stopped. Starting it again counts the
// interval from now.
class Alarm : public QObject {
    Q_OBJECT
public:
    enum class Kind { Once, Repeat };
    Alarm(Clock &clock, std::chrono::milliseconds interval, Kind kind, QObject *parent = nullptr);
    ~Alarm() override;

    void start();
    void stop();
    bool active() const;
    std::chrono::milliseconds interval() const { return m_interval; }
    Kind kind() const { return m_kind; }

signals:
    void fired();

private:
    friend class Clock;
    Clock &m_clock;
    const std::chrono::milliseconds m_interval;
    const Kind m_kind;
    std::unique_ptr<QTimer> m_timer; // the program's clock keeps its Qt timer here
};

class Clock {
public:
    virtual ~Clock() = default;
    // Qt's timers: the clock of the running program.
    static Clock &system();

    // Runs f once, interval from now, unless context is gone by then.
    void after(std::chrono::milliseconds interval, QObject &context, std::function<void()> f);

protected:
    friend class Alarm;
    virtual void arm(Alarm &alarm) = 0;
    virtual void disarm(Alarm &alarm) = 0;
    virtual bool armed(const Alarm &alarm) const = 0;
    // For clocks of tests: the alarm's signal.
    static void fire(Alarm &alarm) { emit alarm.fired(); }
    static std::unique_ptr<QTimer> &timer_of(Alarm &alarm) { return alarm.m_timer; }
    static const std::unique_ptr<QTimer> &timer_of(const Alarm &alarm) { return alarm.m_timer; }
};

} // namespace velmora::app
