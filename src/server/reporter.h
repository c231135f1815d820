#pragma once
// Session reports of the tester edition: one small technical report per DJ session (usage
// counts, the session's first errors and deck misses; never a song, a path or a picture), saved
// in the outbox when the DJ program closes and sent by a sending run in the background, after the
// maker's switches were read ("reports=off" holds every report back, "tg" goes to the Telegram
// key choice).
//
// The shell makes one Reporter after the settings; it is `current()` for the rest of the run and
// other parts count through the module functions `count` and `deck_miss`. Outside the tester
// edition every operation does nothing.
#include "core/jsonvalue.h"
#include "server/mailbox.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::core::settings {
class Settings;
}

namespace velmora::server::report {

// The outbox folder in the data folder (made by the first report saved).
QString OUTBOX();

// The Telegram key choice's handling of the maker's "tg" switch (true when the key to use
// changed); the Telegram source installs it. Without one, "tg" changes nothing.
using TgSwitch = std::function<bool(core::settings::Settings &settings, const QString &value)>;
void set_tg_switch(TgSwitch handler);
// Hands the "tg" switch on; false when there is none or nothing changed. Failures go to the caller.
bool apply_tg(core::settings::Settings &settings, const Switches &switches);

// The caption a report goes out with: "Traktor · 42 דק' · Linux … · v0.9.26 · 0 שגיאות[ · ⚠ n …]".
// Throws when the report lacks a member it needs.
QString caption(const core::jsonvalue::Object &report);

class Reporter {
public:
    struct Options {
        std::optional<bool> on;           // default: the tester edition
        std::unique_ptr<Mailbox> mailbox; // default: make_mailbox()
        QString outbox;                   // default: OUTBOX()
        std::function<QDateTime()> clock; // default: the local time now
    };
    explicit Reporter(core::settings::Settings &settings);
    Reporter(core::settings::Settings &settings, Options options);
    // Detaches the error catcher and waits for its sending runs.
    ~Reporter();
    Reporter(const Reporter &) = delete;
    Reporter &operator=(const Reporter &) = delete;

    bool on() const { return m_on; }
    Mailbox &mailbox() { return *m_mailbox; }
    core::settings::Settings &settings() { return m_settings; }

    // GUI thread (the error catcher: any thread).
    void count(const QString &what);
    void deck_miss(const core::jsonvalue::Object &fields);
    void session_start(const QString &software);
    // Builds the report, saves it in the outbox (unless report_tech is off) and, with send,
    // starts a sending run.
    void session_end(bool send = true);
    bool session_open() const;
    // Starts a sending run in the background when reports are on and the mailbox is ready.
    void send_waiting();
    // Reads the maker's switches now and applies "tg" (the reporter's mailbox); false on failure.
    bool refresh_switches();
    void refresh_switches_async();
    // One sending run on the calling thread; returns at once when another run is working.
    void send_all();
    // Waits until no background work of this reporter runs (tests).
    void wait();

    void record_error(const QString &where, const QString &text);

private:
    struct Session {
        std::optional<QString> software;
        QDateTime started;
        core::jsonvalue::Object counts;
        core::jsonvalue::Array errors;
        core::jsonvalue::Array misses;
    };
    void reset(std::optional<QString> software);
    QString time_of_day() const;

    core::settings::Settings &m_settings;
    const bool m_on;
    std::unique_ptr<Mailbox> m_mailbox;
    const QString m_outbox;
    const std::function<QDateTime()> m_clock;
    mutable QMutex m_session_lock; // each change of the record is one step
    Session m_session;
    QMutex m_send_lock; // one sending run at a time
    int m_sink = 0;
    QThreadPool m_pool; // the sending runs and switch refreshes; joined by the destructor
};

// The reporter made last (none before the shell makes one, or after it ended).
Reporter *current();
// Count through the current reporter; nothing when there is none.
void count(const QString &what);
void deck_miss(const core::jsonvalue::Object &fields);
// The switch refresh through the current reporter.
bool refresh_switches();
void refresh_switches_async();

} // namespace velmora::server::report
