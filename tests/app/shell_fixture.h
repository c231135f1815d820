#pragma once
// The parts a shell test stands on: a private home, the log's records, a fake desktop put in
// place, a settings store whose receiver listens on a port of its own, a clock the test moves, and
// the shell over them;
// the same with the log file and a DJ program that comes to the front (ShellDesk); and the
// shell's notices among log lines.
#include "app/shell.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "fakelayer.h"
#include "platform/sysutil.h"
#include "test_env.h"
#include "text/hotkeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmora::test {

// The shell's notices among log lines, as the DJ was shown them, oldest first.
inline QStringList notices_in(const QStringList &lines) {
    QStringList out;
    for (const QString &line : lines)
        if (const qsizetype at = line.indexOf(QStringLiteral("notify: ")); at >= 0)
            out << line.mid(at + 8);
    return out;
}

struct ShellParts {
    void make_store() {
        store = std::make_unique<core::settings::Settings>(home.data_home() + QStringLiteral("/settings.json"));
        store->set(QStringLiteral("broadcast_port"), 0);
    }
    // The shell's timers run on `clock`.
    void make_shell(app::Shell::Options options = {}) {
        options.clock = &clock;
        shell = std::make_unique<app::Shell>(*qApp, *store, std::move(options));
    }
    void drop_shell() {
        shell.reset();
        core::djsoft::set_current(core::djsoft::TRAKTOR);
    }
    // A DJ program (by process name) runs, or closes.
    void run_dj(const QString &name, qint64 pid) {
        fake.apps.push_back({pid, name, quint64(pid)});
        fake.proc_names[pid] = name;
    }
    void close_dj(qint64 pid) {
        std::erase_if(fake.apps, [pid](const auto &a) { return a.pid == pid; });
    }
    QStringList notices() const { return notices_in(log.lines()); }

    TempHome home;
    LogCapture log;
    platform::FakeLayer fake;
    platform::ScopedLayer layer{fake};
    std::unique_ptr<core::settings::Settings> store;
    ManualClock clock;
    std::unique_ptr<app::Shell> shell;
};

// A private home, a fake desktop where a DJ program comes to the front and goes, a settings store,
// the log file and one shell over them.
class ShellDesk : public ::testing::Test {
protected:
    static constexpr qint64 DJ_PID = 4242;
    static constexpr qint64 OTHER_PID = 5151;

    void SetUp() override {
        fake.proc_names[OTHER_PID] = QStringLiteral("firefox");
        // Only the shortcuts the shell registers are of interest; the receiver listens on a
        // port of its own so that parallel test programs never meet.
        store = std::make_unique<core::settings::Settings>(home.data_home() + QStringLiteral("/settings.json"));
        store->set(QStringLiteral("broadcast_port"), 0);
    }
    void TearDown() override {
        shell.reset();
        core::djsoft::set_current(core::djsoft::TRAKTOR);
    }

    app::Shell &make(app::Shell::Options options = {}) {
        shell = std::make_unique<app::Shell>(*qApp, *store, std::move(options));
        return *shell;
    }
    // A DJ program (by process name) starts and comes to the front, or closes.
    void run_dj(const QString &name, qint64 pid = DJ_PID) {
        fake.apps.push_back({pid, name, quint64(pid)});
        fake.proc_names[pid] = name;
        fake.front_app = platform::AppHandle{pid, quint64(pid)};
    }
    void close_dj(qint64 pid = DJ_PID) {
        std::erase_if(fake.apps, [pid](const auto &a) { return a.pid == pid; });
        fake.front_app = platform::AppHandle{OTHER_PID, 1};
    }
    bool grabbed(const QString &spec) const {
        for (const auto &[handle, s] : fake.grabbed)
            if (s == text::hotkeys::normal(spec, spec))
                return true;
        return false;
    }
    QStringList notices() const { return notices_in(log.text().split(QLatin1Char('\n'))); }

    TempHome home;
    LogFile log;
    platform::FakeLayer fake;
    platform::ScopedLayer layer{fake};
    std::unique_ptr<core::settings::Settings> store;
    std::unique_ptr<app::Shell> shell;
};

// A notice as the DJ reads it, without the right-to-left mark it is shown with.
inline QString shown(const QString &text) {
    return text.startsWith(QChar(0x200F)) ? text.mid(1) : QStringLiteral("(no mark) ") + text;
}

inline const QString READY_TRAKTOR = QStringLiteral("DJ Velmora מוכן — ");
inline const QString WAITING = QStringLiteral("DJ Velmora פועל ומחכה לתוכנת התקלוט.");

} // namespace velmora::test
